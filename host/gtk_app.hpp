#pragma once

// The GTK 3 + WebKitGTK 4.1 backend's one class, private to the backend. Its
// parts live in one file per concern:
//   gtk_window.cpp      the window, the view, the running loop, closing
//   gtk_serving.cpp     the app origin: the store, and the bridge adapted to the engine
//   gtk_navigation.cpp  where the view may go, new windows, downloads, permissions
//   gtk_drops.cpp       files dropped on the window or opened with the app
//   gtk_profile.cpp     small per-user files the window keeps in its profile

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app_window.hpp"
#include "bridge.hpp"
#include "glib_ptr.hpp"
#include "gtk_page_script.hpp"
#include "page_inbox.hpp"
#include "policy.hpp"
#include "secret_store.hpp"

namespace duskfern {

std::filesystem::path profile_data_dir(const app_metadata& meta);
std::filesystem::path profile_cache_dir(const app_metadata& meta);
std::filesystem::path user_download_dir();

/// The user's one answer about desktop notifications, kept in the profile.
class notification_choice {
public:
    explicit notification_choice(std::filesystem::path file) : m_file(std::move(file)) {}
    std::optional<bool> load() const;
    void save(bool granted) const;

private:
    std::filesystem::path m_file;
};

/// The page's background colour as the last run left it, so the window's
/// first frame already has the theme's colour instead of the engine's white.
class window_background {
public:
    explicit window_background(std::filesystem::path file) : m_file(std::move(file)) {}
    GdkRGBA load() const;
    /// Keeps a colour the page reported; anything that is not an opaque colour is ignored.
    void save(const std::string& css_colour) const;

private:
    std::filesystem::path m_file;
};

class gtk_app final : public window_handle, private bridge_platform {
public:
    gtk_app(const app_config& config, const run_hooks& hooks);
    ~gtk_app() override;
    gtk_app(const gtk_app&) = delete;
    gtk_app& operator=(const gtk_app&) = delete;
    std::expected<void, std::string> run();

    // window_handle
    void close() override { close_window(); }
    void present() override;
    void open_document(const std::string& path) override;
    void post_message(std::string message_json) override;

private:
    // gtk_window.cpp
    void create_context();
    void create_window();
    void connect_view_signals();
    void evaluate(const std::string& function_body, page_script_done done);
    void remember_background(std::function<void()> done);
    void close_window();
    static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data);
    static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);

    // gtk_serving.cpp
    void serve(WebKitURISchemeRequest* request);
    void serve_bridge(WebKitURISchemeRequest* request, const std::string& path);
    std::filesystem::path download_dir() override;
    bool print_pdf(const std::filesystem::path& target, std::function<void(bool)> done) override;
    bool open_file(const std::filesystem::path& file) override;
    bool restart_review_service() override;
    std::optional<review_service_address> review_service() override;

    // gtk_navigation.cpp
    void open_external(const std::string& uri);
    static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data);
    static GtkWidget* create_web_view(WebKitWebView*, WebKitNavigationAction* action, gpointer data);
    static gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer);
    void restore_notification_permission(WebKitWebContext* ctx);
    static gboolean permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data);
    void ask_notification_permission(WebKitPermissionRequest* request);

    // gtk_drops.cpp
    void connect_drop_signals();
    bool is_foreign_drag(GdkDragContext* context) const;
    static gboolean drag_motion(GtkWidget*, GdkDragContext* context, int, int, guint time, gpointer data);
    static void drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data);
    static gboolean drag_drop(GtkWidget* widget, GdkDragContext* context, int, int, guint time, gpointer data);
    static void drag_data_received(GtkWidget* widget, GdkDragContext* context, int x, int y,
                                   GtkSelectionData* selection, guint, guint time, gpointer data);
    std::optional<dropped_file> register_drop(const char* uri);

    const app_config& m_config;
    const run_hooks& m_hooks;
    notification_choice m_notifications;
    window_background m_background;
    std::unique_ptr<secret_store> m_secrets;
    drop_registry m_drops;
    external_open_gate m_opens;
    page_inbox m_inbox;
    host_bridge m_bridge;
    g_object_ptr<WebKitWebsiteDataManager> m_data_manager;
    g_object_ptr<WebKitWebContext> m_context;
    WebKitWebView* m_view = nullptr;  // owned by the window
    GtkWidget* m_window = nullptr;    // owned by GTK until destroyed
    bool m_closing = false;
    bool m_window_destroyed = false;
    guint m_close_timer = 0;  // the close that does not wait for a silent page; 0 once gone
    // Cancelled when the app ends: a script's answer that arrives later is dropped
    // instead of reaching a callback that holds this object.
    g_object_ptr<GCancellable> m_scripts{g_cancellable_new()};
};

}  // namespace duskfern
