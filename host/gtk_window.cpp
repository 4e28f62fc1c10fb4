// GTK 3 + WebKitGTK 4.1 backend: one window whose client area is a web view
// serving the embedded store on the app's own origin. This part makes the
// window and the view, runs the loop and closes; gtk_app.hpp lists the rest.

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "gtk_app.hpp"

namespace duskfern {

std::span<const unsigned char> window_icon_png();

namespace {

/// The toolkit draws the window before the view has a frame: in the page's colour, not the toolkit theme's.
void paint_window_background(GtkWidget* window, const GdkRGBA& colour) {
    g_char_ptr text(gdk_rgba_to_string(&colour));
    const std::string rule = std::string("window { background-color: ") + text.get() + "; }";
    g_object_ptr<GtkCssProvider> css(gtk_css_provider_new());
    if (!gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr)) return;
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void set_icon(GtkWindow* window) {
    const auto png = window_icon_png();
    g_object_ptr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    if (gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr)) {
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) gtk_window_set_icon(window, icon);
    }
}

/// GTK's own high-contrast themes (also when forced by GTK_THEME) or GNOME's accessibility switch.
bool desktop_prefers_contrast() {
    const auto high_contrast = [](const char* theme) {
        return theme && std::string_view(theme).starts_with("HighContrast");
    };
    if (high_contrast(std::getenv("GTK_THEME"))) return true;
    g_char_ptr theme_name;
    {
        gchar* raw = nullptr;
        g_object_get(gtk_settings_get_default(), "gtk-theme-name", &raw, nullptr);
        theme_name.reset(raw);
    }
    if (high_contrast(theme_name.get())) return true;
    // Looked up first: opening a schema that is not installed aborts the process.
    constexpr const char* a11y_schema = "org.gnome.desktop.a11y.interface";
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return false;
    std::unique_ptr<GSettingsSchema, decltype(&g_settings_schema_unref)> schema(
        g_settings_schema_source_lookup(source, a11y_schema, TRUE), &g_settings_schema_unref);
    if (!schema || !g_settings_schema_has_key(schema.get(), "high-contrast")) return false;
    g_object_ptr<GSettings> a11y(g_settings_new(a11y_schema));
    return g_settings_get_boolean(a11y.get(), "high-contrast") != FALSE;
}

/// The page cannot ask the toolkit for its theme, so the wish is handed over before any of its scripts runs.
WebKitUserContentManager* desktop_look_for_page() {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (!desktop_prefers_contrast()) return content;
    WebKitUserScript* script = webkit_user_script_new("window.inkwrenDesktop = Object.freeze({ highContrast: true });",
                                                      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    return content;
}

}  // namespace

gtk_app::gtk_app(const app_config& config, const run_hooks& hooks)
    : m_config(config),
      m_hooks(hooks),
      m_notifications(profile_data_dir(config.metadata) / "notification-permission"),
      m_background(profile_data_dir(config.metadata) / "window-background"),
      m_secrets(make_platform_secret_store()),
      m_bridge(*m_secrets, *this, m_inbox, m_drops) {}

gtk_app::~gtk_app() {
    g_cancellable_cancel(m_scripts.get());
    if (m_close_timer != 0) g_source_remove(m_close_timer);
}

std::expected<void, std::string> gtk_app::run() {
    // The window's class (WM_CLASS, both parts) is the product's name, which the desktop entry's
    // StartupWMClass names; GDK reads it at start-up.
    const std::string product(m_config.metadata.product_name);
    g_set_prgname(product.c_str());
    gdk_set_program_class(product.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("cannot open a display"));
    g_set_application_name(std::string(m_config.metadata.product_name).c_str());
    create_context();
    create_window();
    webkit_web_view_load_uri(m_view, std::string(app_start_uri).c_str());
    if (m_hooks.on_created) m_hooks.on_created(*this);
    gtk_main();
    return {};
}

void gtk_app::create_context() {
    const auto data_dir = profile_data_dir(m_config.metadata);
    const auto cache_dir = profile_cache_dir(m_config.metadata);
    // Explicit directories: local storage does not persist otherwise.
    m_data_manager.reset(webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                         "base-cache-directory", cache_dir.c_str(), nullptr));
    m_context.reset(webkit_web_context_new_with_website_data_manager(m_data_manager.get()));
    WebKitWebContext* ctx = m_context.get();
    webkit_web_context_set_sandbox_enabled(ctx, TRUE);
    webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    const std::string scheme(app_scheme);
    webkit_web_context_register_uri_scheme(
        ctx, scheme.c_str(),
        [](WebKitURISchemeRequest* request, gpointer self) { static_cast<gtk_app*>(self)->serve(request); }, this,
        nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    g_signal_connect(ctx, "initialize-notification-permissions", G_CALLBACK(+[](WebKitWebContext* c, gpointer self) {
                         static_cast<gtk_app*>(self)->restore_notification_permission(c);
                     }),
                     this);
    g_signal_connect(ctx, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer) {
                         g_signal_connect(d, "decide-destination", G_CALLBACK(&gtk_app::decide_destination), nullptr);
                     }),
                     nullptr);
}

void gtk_app::create_window() {
    const window_description& shape = m_config.window;
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "javascript-can-access-clipboard", TRUE,
        "javascript-can-open-windows-automatically", FALSE, "allow-file-access-from-file-urls", FALSE,
        "allow-universal-access-from-file-urls", FALSE, "enable-back-forward-navigation-gestures", FALSE,
        "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
    WebKitUserContentManager* content = desktop_look_for_page();
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(), "settings", settings,
                                          "user-content-manager", content, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    const GdkRGBA background = m_background.load();
    webkit_web_view_set_background_color(m_view, &background);
    connect_view_signals();
    if (shape.accepts_file_drops) connect_drop_signals();

    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(m_window);
    gtk_widget_set_name(m_window, std::string(shape.label).c_str());
    gtk_window_set_title(window, std::string(shape.title).c_str());
    gtk_window_set_default_size(window, shape.width, shape.height);
    GdkGeometry hints{};
    hints.min_width = shape.min_width;
    hints.min_height = shape.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(window, shape.resizable);
    gtk_window_set_decorated(window, shape.decorated);
    if (shape.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    set_icon(window);
    paint_window_background(m_window, background);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&gtk_app::delete_event), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
    gtk_widget_show_all(m_window);
    gtk_window_present(window);
    gtk_widget_grab_focus(GTK_WIDGET(m_view));
}

void gtk_app::connect_view_signals() {
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(&gtk_app::decide_policy), this);
    g_signal_connect(m_view, "create", G_CALLBACK(&gtk_app::create_web_view), this);
    g_signal_connect(m_view, "permission-request", G_CALLBACK(&gtk_app::permission_request), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&gtk_app::load_changed), this);
    // A press is a user action: it lets the page open one address in the browser.
    for (const char* press : {"button-press-event", "key-press-event"})
        g_signal_connect(m_view, press, G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer self) -> gboolean {
                             if (event->type == GDK_BUTTON_PRESS || event->type == GDK_KEY_PRESS)
                                 static_cast<gtk_app*>(self)->m_opens.user_acted(std::chrono::steady_clock::now());
                             return FALSE;
                         }),
                         this);
    g_signal_connect(m_view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
                         webkit_web_view_reload(view);
                     }),
                     nullptr);
}

// ---- Scripts in the page ------------------------------------------------------

void run_page_function(WebKitWebView* view, GCancellable* cancel, const std::string& function_body,
                       page_script_done done) {
    webkit_web_view_call_async_javascript_function(
        view, function_body.c_str(), -1, nullptr, nullptr, nullptr, cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<page_script_done> done(static_cast<page_script_done*>(data));
            GError* raw = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw);
            g_error_ptr error(raw);
            if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
            if (error) return (*done)(std::unexpected(std::string(error->message)));
            g_object_ptr<JSCValue> owned(value);
            g_char_ptr json(jsc_value_to_json(value, 0));
            (*done)(std::string(json ? json.get() : "undefined"));
        },
        new page_script_done(std::move(done)));
}

// The app's scripts end with it: an answer that arrives later would reach a callback that holds this object.
void gtk_app::evaluate(const std::string& function_body, page_script_done done) {
    run_page_function(m_view, m_scripts.get(), function_body, std::move(done));
}

// ---- window_handle ----------------------------------------------------------

void gtk_app::present() { gtk_window_present(GTK_WINDOW(m_window)); }

void gtk_app::post_message(std::string message_json) {
    if (auto script = m_inbox.post(std::move(message_json))) evaluate(*script, [](auto) {});
}

// ---- Loading and closing ----------------------------------------------------

void gtk_app::load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<gtk_app*>(data);
    // A new document listens afresh: messages wait for it to ask.
    if (event == WEBKIT_LOAD_STARTED) self->m_inbox.page_reloading();
}

/// Reads the page's background (the theme's) and keeps it for the next start; done runs either way.
void gtk_app::remember_background(std::function<void()> done) {
    evaluate("return getComputedStyle(document.body).backgroundColor;",
             [this, done = std::move(done)](std::expected<std::string, std::string> json) {
                 // A JSON string: the colour text between its quotes.
                 if (json && json->size() > 2 && json->front() == '"')
                     m_background.save(json->substr(1, json->size() - 2));
                 if (done) done();
             });
}

/// Closing asks the page for its background, then closes for real; a page
/// that does not answer in a moment does not hold the window open.
gboolean gtk_app::delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<gtk_app*>(data);
    if (self->m_closing) return FALSE;
    self->m_closing = true;
    self->remember_background([self] { self->close_window(); });
    self->m_close_timer = g_timeout_add(
        400,
        [](gpointer app) -> gboolean {
            auto* self = static_cast<gtk_app*>(app);
            self->m_close_timer = 0;
            self->close_window();
            return G_SOURCE_REMOVE;
        },
        self);
    return TRUE;
}

void gtk_app::close_window() {
    // Whichever way the window closes, the timer that would close it again goes:
    // it holds this object, which ends soon after the window.
    if (m_close_timer != 0) {
        g_source_remove(m_close_timer);
        m_close_timer = 0;
    }
    if (m_window_destroyed) return;
    m_window_destroyed = true;
    gtk_widget_destroy(m_window);
}

std::expected<void, std::string> run_app(const app_config& config, const run_hooks& hooks) {
    gtk_app app(config, hooks);
    return app.run();
}

}  // namespace duskfern
