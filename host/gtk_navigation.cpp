// Where the view may go and what it may open: navigations and new windows
// (decided by policy.hpp), web links handed to the system's browser,
// downloads into the download folder, and the permission the page may ask for.

#include <chrono>
#include <system_error>

#include "gtk_app.hpp"

namespace duskfern {

namespace fs = std::filesystem;

bool open_in_system_browser(const std::string& uri) {
    // Without a parent window GTK launches at once and says whether anything took the address; with one it
    // launches later and answers yes whatever happens, and the page could never offer the address by hand.
    GError* raw = nullptr;
    const bool opened = gtk_show_uri_on_window(nullptr, uri.c_str(), GDK_CURRENT_TIME, &raw);
    g_error_ptr error(raw);
    return opened;
}

void gtk_app::open_external(const std::string& uri) {
    if (!external_open_allowed(uri) || !m_opens.try_open(std::chrono::steady_clock::now())) return;
    // The click did nothing the user can see: say so, with the address to open by hand.
    if (!m_hooks.open_in_browser || !m_hooks.open_in_browser(uri)) post_message(external_open_failed_message(uri));
}

gboolean gtk_app::decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer data) {
    auto* self = static_cast<gtk_app*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
            auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
            const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            const auto verdict = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ? decide_navigation(uri)
                                                                                       : navigation_verdict::refuse;
            if (verdict == navigation_verdict::load) {
                webkit_policy_decision_use(decision);
            } else if (verdict == navigation_verdict::download) {
                webkit_policy_decision_download(decision);
            } else {
                // The view never leaves its origin; web links the user
                // follows open in the system's browser instead.
                if (webkit_navigation_action_is_user_gesture(action)) self->open_external(uri);
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (webkit_response_policy_decision_is_mime_type_supported(response))
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_download(decision);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

GtkWidget* gtk_app::create_web_view(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri) static_cast<gtk_app*>(data)->open_external(uri);
    return nullptr;  // never a second web view
}

gboolean gtk_app::decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    const fs::path dir = user_download_dir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path target =
        unique_download_path(dir, sanitize_download_name(suggested ? suggested : ""), [](const fs::path& p) {
            std::error_code e;
            return fs::exists(p, e);
        });
    g_char_ptr uri(g_filename_to_uri(target.c_str(), nullptr, nullptr));
    webkit_download_set_allow_overwrite(download, FALSE);
    if (uri) webkit_download_set_destination(download, uri.get());
    return TRUE;
}

// ---- Permissions: desktop notifications only, asked once ----------------------

void gtk_app::restore_notification_permission(WebKitWebContext* ctx) {
    const auto choice = m_notifications.load();
    if (!choice) return;
    // A boxed type, not a GObject: it has its own unref.
    std::unique_ptr<WebKitSecurityOrigin, decltype(&webkit_security_origin_unref)> origin(
        webkit_security_origin_new_for_uri((std::string(app_origin) + "/").c_str()), &webkit_security_origin_unref);
    GList* list = g_list_append(nullptr, origin.get());
    webkit_web_context_initialize_notification_permissions(ctx, *choice ? list : nullptr, *choice ? nullptr : list);
    g_list_free(list);
}

gboolean gtk_app::permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    auto* self = static_cast<gtk_app*>(data);
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) &&
        self->m_config.answer_for("notifications") == permission_answer::ask_user_once) {
        if (const auto choice = self->m_notifications.load()) {
            *choice ? webkit_permission_request_allow(request) : webkit_permission_request_deny(request);
        } else {
            self->ask_notification_permission(request);
        }
        return TRUE;
    }
    webkit_permission_request_deny(request);
    return TRUE;
}

void gtk_app::ask_notification_permission(WebKitPermissionRequest* request) {
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(m_window), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "允许 inkwren 显示桌面通知？");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "评审完成时会提醒你。");
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "不允许", GTK_RESPONSE_REJECT, "允许", GTK_RESPONSE_ACCEPT, nullptr);
    g_object_set_data_full(G_OBJECT(dialog), "request", g_object_ref(request), g_object_unref);
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int answer, gpointer data) {
                         auto* self = static_cast<gtk_app*>(data);
                         auto* req = WEBKIT_PERMISSION_REQUEST(g_object_get_data(G_OBJECT(d), "request"));
                         const bool granted = answer == GTK_RESPONSE_ACCEPT;
                         // Closing the dialog without choosing decides nothing for next time.
                         if (answer == GTK_RESPONSE_ACCEPT || answer == GTK_RESPONSE_REJECT)
                             self->m_notifications.save(granted);
                         granted ? webkit_permission_request_allow(req) : webkit_permission_request_deny(req);
                         gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     this);
    gtk_widget_show(dialog);
}

}  // namespace duskfern
