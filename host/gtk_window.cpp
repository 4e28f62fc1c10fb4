// GTK 3 + WebKitGTK 4.1 backend: one window whose client area is a web view
// serving the embedded store on the app's own origin.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "app_window.hpp"
#include "glib_ptr.hpp"
#include "page_inbox.hpp"
#include "policy.hpp"
#include "secret_store.hpp"

namespace duskfern {

std::span<const unsigned char> window_icon_png();

namespace {

namespace fs = std::filesystem;

constexpr std::size_t max_secret_bytes = 64 * 1024;

fs::path profile_data_dir(const app_metadata& meta) { return fs::path(g_get_user_data_dir()) / meta.executable; }
fs::path profile_cache_dir(const app_metadata& meta) { return fs::path(g_get_user_cache_dir()) / meta.executable; }

fs::path download_dir() {
    const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return dir ? fs::path(dir) : fs::path(g_get_home_dir()) / "Downloads";
}

/// The user's one answer about desktop notifications, kept in the profile.
class notification_choice {
public:
    explicit notification_choice(fs::path file) : m_file(std::move(file)) {}

    std::optional<bool> load() const {
        std::ifstream in(m_file);
        std::string word;
        if (!(in >> word)) return std::nullopt;
        if (word == "granted") return true;
        if (word == "denied") return false;
        return std::nullopt;
    }

    void save(bool granted) const {
        std::error_code ec;
        fs::create_directories(m_file.parent_path(), ec);
        std::ofstream(m_file, std::ios::trunc) << (granted ? "granted" : "denied") << '\n';
    }

private:
    fs::path m_file;
};

/// The page's background colour as the last run left it, so the window's
/// first frame already has the theme's colour instead of the engine's white.
class window_background {
public:
    explicit window_background(fs::path file) : m_file(std::move(file)) {}

    GdkRGBA load() const {
        std::ifstream in(m_file);
        std::string text;
        std::getline(in, text);
        GdkRGBA colour;
        // Until a page has run: the default theme's background.
        if (text.empty() || !gdk_rgba_parse(&colour, text.c_str()) || colour.alpha < 1.0)
            gdk_rgba_parse(&colour, "#f5f7fb");
        return colour;
    }

    /// Keeps a colour the page reported; anything that is not an opaque colour is ignored.
    void save(const std::string& css_colour) const {
        GdkRGBA colour;
        if (!gdk_rgba_parse(&colour, css_colour.c_str()) || colour.alpha < 1.0) return;
        g_char_ptr text(gdk_rgba_to_string(&colour));
        std::error_code ec;
        fs::create_directories(m_file.parent_path(), ec);
        std::ofstream(m_file, std::ios::trunc) << text.get() << '\n';
    }

private:
    fs::path m_file;
};

class gtk_app final : public window_handle {
public:
    gtk_app(const app_config& config, const run_hooks& hooks)
        : m_config(config),
          m_hooks(hooks),
          m_notifications(profile_data_dir(config.metadata) / "notification-permission"),
          m_background(profile_data_dir(config.metadata) / "window-background"),
          m_secrets(make_platform_secret_store()) {}

    std::expected<void, std::string> run() {
        if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("cannot open a display"));
        g_set_prgname(std::string(m_config.metadata.executable).c_str());
        g_set_application_name(std::string(m_config.metadata.product_name).c_str());
        create_context();
        create_window();
        webkit_web_view_load_uri(m_view, std::string(app_start_uri).c_str());
        if (m_hooks.on_created) m_hooks.on_created(*this);
        gtk_main();
        return {};
    }

    // window_handle
    void evaluate(const std::string& function_body,
                  std::function<void(std::expected<std::string, std::string>)> done) override {
        using callback = std::function<void(std::expected<std::string, std::string>)>;
        webkit_web_view_call_async_javascript_function(
            m_view, function_body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<callback> done(static_cast<callback*>(data));
                GError* raw = nullptr;
                JSCValue* value =
                    webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw);
                g_error_ptr error(raw);
                if (error) return (*done)(std::unexpected(std::string(error->message)));
                g_object_ptr<JSCValue> owned(value);
                g_char_ptr json(jsc_value_to_json(value, 0));
                (*done)(std::string(json ? json.get() : "undefined"));
            },
            new callback(std::move(done)));
    }

    std::string current_uri() const override {
        const char* uri = webkit_web_view_get_uri(m_view);
        return uri ? uri : "";
    }

    std::pair<int, int> size() const override {
        int w = 0, h = 0;
        gtk_window_get_size(GTK_WINDOW(m_window), &w, &h);
        return {w, h};
    }

    void resize(int width, int height) override { gtk_window_resize(GTK_WINDOW(m_window), width, height); }

    std::pair<int, int> content_origin() const override {
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(m_view)), &x, &y);
        return {x, y};
    }

    void snapshot_png(const std::string& file, std::function<void(bool)> done) override {
        struct request {
            std::string file;
            std::function<void(bool)> done;
        };
        webkit_web_view_get_snapshot(
            m_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<request> r(static_cast<request*>(data));
                cairo_surface_t* surface =
                    webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                const bool saved =
                    surface && cairo_surface_write_to_png(surface, r->file.c_str()) == CAIRO_STATUS_SUCCESS;
                if (surface) cairo_surface_destroy(surface);
                r->done(saved);
            },
            new request{file, std::move(done)});
    }

    void close() override { close_window(); }

    void present() override { gtk_window_present(GTK_WINDOW(m_window)); }

    void open_document(const std::string& path) override {
        g_char_ptr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
        auto file = uri ? register_drop(uri.get()) : std::nullopt;
        post_message(file ? open_message(*file) : open_failed_message(fs::path(path).filename().string()));
    }

    void post_message(std::string message_json) override {
        if (auto script = m_inbox.post(std::move(message_json))) evaluate(*script, [](auto) {});
    }

private:
    void create_context() {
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

        g_signal_connect(ctx, "initialize-notification-permissions",
                         G_CALLBACK(+[](WebKitWebContext* c, gpointer self) {
                             static_cast<gtk_app*>(self)->restore_notification_permission(c);
                         }),
                         this);
        g_signal_connect(ctx, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer) {
                             g_signal_connect(d, "decide-destination", G_CALLBACK(&gtk_app::decide_destination),
                                              nullptr);
                         }),
                         nullptr);
    }

    void create_window() {
        const window_description& shape = m_config.window;
        WebKitSettings* settings = webkit_settings_new_with_settings(
            "enable-developer-extras", FALSE, "javascript-can-access-clipboard", TRUE,
            "javascript-can-open-windows-automatically", FALSE, "allow-file-access-from-file-urls", FALSE,
            "allow-universal-access-from-file-urls", FALSE, "enable-back-forward-navigation-gestures", FALSE,
            "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
        m_view = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(), "settings", settings, nullptr));
        g_object_unref(settings);
        const GdkRGBA background = m_background.load();
        webkit_web_view_set_background_color(m_view, &background);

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
        if (shape.accepts_file_drops) {
            g_signal_connect(m_view, "drag-motion", G_CALLBACK(&gtk_app::drag_motion), this);
            g_signal_connect(m_view, "drag-leave", G_CALLBACK(&gtk_app::drag_leave), this);
            g_signal_connect(m_view, "drag-drop", G_CALLBACK(&gtk_app::drag_drop), this);
            g_signal_connect(m_view, "drag-data-received", G_CALLBACK(&gtk_app::drag_data_received), this);
        }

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

    /// The toolkit draws the window before the view has a frame: in the page's colour, not the toolkit theme's.
    static void paint_window_background(GtkWidget* window, const GdkRGBA& colour) {
        g_char_ptr text(gdk_rgba_to_string(&colour));
        const std::string rule = std::string("window { background-color: ") + text.get() + "; }";
        g_object_ptr<GtkCssProvider> css(gtk_css_provider_new());
        if (!gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr)) return;
        gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }

    static void set_icon(GtkWindow* window) {
        const auto png = window_icon_png();
        g_object_ptr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
        if (gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader.get(), nullptr)) {
            if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) gtk_window_set_icon(window, icon);
        }
    }

    // ---- Serving the app origin ---------------------------------------------

    void serve(WebKitURISchemeRequest* request) {
        const std::string path = webkit_uri_scheme_request_get_path(request);
        if (is_bridge_path(path)) return serve_bridge(request, path);
        const served_file& file = m_config.interface_store.resolve(path);
        // The store outlives the window, so the bytes are handed over without a copy.
        GInputStream* body =
            g_memory_input_stream_new_from_data(file.bytes.data(), static_cast<gssize>(file.bytes.size()), nullptr);
        respond(request, 200, std::string(file.content_type), body, static_cast<gint64>(file.bytes.size()));
    }

    static void respond(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                        GInputStream* body, gint64 length) {
        g_object_ptr<GInputStream> owned(body);
        g_object_ptr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(body, length));
        webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
        webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
        // Setting headers replaces all of them, the content type included.
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", content_type.c_str());
        soup_message_headers_append(headers, "Content-Security-Policy", std::string(content_security_policy).c_str());
        soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
        soup_message_headers_append(headers, "Cache-Control", "no-store");
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);
        webkit_uri_scheme_request_finish_with_response(request, response.get());
    }

    static void respond_text(WebKitURISchemeRequest* request, int status, const std::string& text,
                             std::string_view type = "text/plain") {
        auto* copy = static_cast<char*>(g_memdup2(text.data(), text.size()));
        GInputStream* body = g_memory_input_stream_new_from_data(copy, static_cast<gssize>(text.size()), g_free);
        respond(request, status, std::string(type) + "; charset=utf-8", body, static_cast<gint64>(text.size()));
    }

    void serve_bridge(WebKitURISchemeRequest* request, const std::string& path) {
        SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
        const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
        const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
        if (!bridge_caller_allowed(origin ? origin : "", referrer ? referrer : ""))
            return respond_text(request, 403, "forbidden");
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        const bridge_request route = route_bridge(method ? method : "GET", path);
        using k = bridge_request::kind;
        switch (route.what) {
            case k::drop:
                return serve_drop(request, route.token);
            case k::secret_get:
                return serve_secret_get(request);
            case k::secret_put:
                return serve_secret_put(request);
            case k::secret_delete:
                return serve_secret_delete(request);
            case k::inbox:
                return respond_text(request, 200, m_inbox.take_held(), "application/json");
            case k::report_pdf:
                return serve_report_pdf(request);
            case k::open_file:
                return serve_open_file(request);
            case k::method_not_allowed:
                return respond_text(request, 405, "method not allowed");
            case k::not_found:
                return respond_text(request, 404, "not found");
        }
    }

    void serve_drop(WebKitURISchemeRequest* request, const std::string& token) {
        const auto file = m_drops.take(token, std::chrono::steady_clock::now());
        if (!file) return respond_text(request, 404, "not found");
        g_object_ptr<GFile> gfile(g_file_new_for_path(file->c_str()));
        GError* raw = nullptr;
        GFileInputStream* stream = g_file_read(gfile.get(), nullptr, &raw);
        g_error_ptr error(raw);
        if (!stream) return respond_text(request, 404, "not found");
        std::error_code ec;
        const auto length = fs::file_size(*file, ec);
        respond(request, 200, "application/octet-stream", G_INPUT_STREAM(stream),
                ec ? -1 : static_cast<gint64>(length));
    }

    // A request may outlive nothing here: the app lives until the loop ends,
    // and each pending request holds its own reference.
    struct pending {
        g_object_ptr<WebKitURISchemeRequest> request;
    };

    static pending* hold(WebKitURISchemeRequest* request) {
        return new pending{g_object_ptr<WebKitURISchemeRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)))};
    }

    void serve_secret_get(WebKitURISchemeRequest* request) {
        auto* held = hold(request);
        m_secrets->lookup([held](std::expected<std::optional<std::string>, std::string> result) {
            std::unique_ptr<pending> p(held);
            if (!result) return respond_text(p->request.get(), 503, "secret store unavailable");
            if (!*result) return respond_text(p->request.get(), 404, "");
            respond_text(p->request.get(), 200, **result);
        });
    }

    void serve_secret_put(WebKitURISchemeRequest* request) {
        auto body = read_body(request);
        if (!body) return respond_text(request, 413, "too large");
        auto* held = hold(request);
        m_secrets->save(std::move(*body), [held](std::expected<void, std::string> result) {
            std::unique_ptr<pending> p(held);
            respond_text(p->request.get(), result ? 204 : 503, "");
        });
    }

    void serve_secret_delete(WebKitURISchemeRequest* request) {
        auto* held = hold(request);
        m_secrets->clear([held](std::expected<void, std::string> result) {
            std::unique_ptr<pending> p(held);
            respond_text(p->request.get(), result ? 204 : 503, "");
        });
    }

    // ---- Reports: printing the page to a PDF file, opening what was made ----

    /// Prints what the page shows (its print layout) to a new A4 PDF in the download
    /// folder, without a dialog, and answers with the file's facts.
    void serve_report_pdf(WebKitURISchemeRequest* request) {
        const auto body = read_body(request);
        const auto name = report_pdf_name(body.value_or(std::string()));
        if (!name) return respond_text(request, 400, name.error());
        if (m_printing) return respond_text(request, 409, "正在生成另一份 PDF，请稍候");
        const fs::path dir = download_dir();
        std::error_code ec;
        fs::create_directories(dir, ec);
        const fs::path target = unique_download_path(dir, *name, [](const fs::path& p) {
            std::error_code e;
            return fs::exists(p, e);
        });
        g_char_ptr uri(g_filename_to_uri(target.c_str(), nullptr, nullptr));
        if (!uri) return respond_text(request, 500, "下载文件夹不可用");

        g_object_ptr<GtkPrintSettings> settings(gtk_print_settings_new());
        gtk_print_settings_set_printer(settings.get(), "Print to File");
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
        std::unique_ptr<GtkPaperSize, decltype(&gtk_paper_size_free)> a4(gtk_paper_size_new(GTK_PAPER_NAME_A4),
                                                                         &gtk_paper_size_free);
        gtk_print_settings_set_paper_size(settings.get(), a4.get());
        g_object_ptr<GtkPageSetup> page(gtk_page_setup_new());
        gtk_page_setup_set_paper_size(page.get(), a4.get());
        for (auto set : {&gtk_page_setup_set_top_margin, &gtk_page_setup_set_bottom_margin,
                         &gtk_page_setup_set_left_margin, &gtk_page_setup_set_right_margin})
            set(page.get(), 0, GTK_UNIT_MM);

        struct job {
            gtk_app* self;
            g_object_ptr<WebKitURISchemeRequest> request;
            fs::path target;
            bool failed = false;
        };
        auto* j = new job{this, g_object_ptr<WebKitURISchemeRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
                          target};
        WebKitPrintOperation* op = webkit_print_operation_new(m_view);
        webkit_print_operation_set_print_settings(op, settings.get());
        webkit_print_operation_set_page_setup(op, page.get());
        g_signal_connect(op, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError*, gpointer data) {
                             static_cast<job*>(data)->failed = true;
                         }),
                         j);
        g_signal_connect(op, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer data) {
                             std::unique_ptr<job> done(static_cast<job*>(data));
                             g_object_ptr<WebKitPrintOperation> owned(op);
                             done->self->m_printing = false;
                             done->self->finish_report(done->request.get(), done->target, done->failed);
                         }),
                         j);
        m_printing = true;
        webkit_print_operation_print(op);
    }

    void finish_report(WebKitURISchemeRequest* request, const fs::path& target, bool failed) {
        std::ifstream in(target, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const int pages = count_pdf_pages(bytes);
        if (failed || pages == 0) {
            std::error_code ec;
            if (!failed) fs::remove(target, ec);  // a file with no page is no report
            return respond_text(request, 500, "生成 PDF 失败，请重试");
        }
        m_made.add(target);
        const std::string json = made_file_json({target, pages, bytes.size()});
        auto* copy = static_cast<char*>(g_memdup2(json.data(), json.size()));
        respond(request, 200, "application/json", g_memory_input_stream_new_from_data(copy, json.size(), g_free),
                static_cast<gint64>(json.size()));
    }

    /// Opens a PDF made this run in the system's viewer; any other path is refused.
    void serve_open_file(WebKitURISchemeRequest* request) {
        const auto body = read_body(request);
        if (!body || !m_made.contains(fs::path(*body))) return respond_text(request, 403, "forbidden");
        g_char_ptr uri(g_filename_to_uri(body->c_str(), nullptr, nullptr));
        GError* raw = nullptr;
        const bool opened = uri && gtk_show_uri_on_window(GTK_WINDOW(m_window), uri.get(), GDK_CURRENT_TIME, &raw);
        g_error_ptr error(raw);
        respond_text(request, opened ? 204 : 500, opened ? "" : "无法打开文件");
    }

    /// The request body, up to a small limit; nullopt when it is larger.
    static std::optional<std::string> read_body(WebKitURISchemeRequest* request) {
        GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
        if (!stream) return std::string();
        g_object_ptr<GInputStream> owned(stream);
        std::string body;
        char buffer[4096];
        for (;;) {
            const gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
            if (n <= 0) break;
            body.append(buffer, static_cast<std::size_t>(n));
            if (body.size() > max_secret_bytes) return std::nullopt;
        }
        return body;
    }

    // ---- Navigation, new windows, downloads, permissions --------------------

    void open_external(const std::string& uri) {
        if (!external_open_allowed(uri) || !m_opens.try_open(std::chrono::steady_clock::now())) return;
        if (m_hooks.open_external) return m_hooks.open_external(uri);
        GError* raw = nullptr;
        const bool opened = gtk_show_uri_on_window(GTK_WINDOW(m_window), uri.c_str(), GDK_CURRENT_TIME, &raw);
        g_error_ptr error(raw);
        // The click did nothing the user can see: say so, with the address to open by hand.
        if (!opened) post_message(external_open_failed_message(uri));
    }

    static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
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

    static GtkWidget* create_web_view(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri) static_cast<gtk_app*>(data)->open_external(uri);
        return nullptr;  // never a second web view
    }

    static gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
        const fs::path dir = download_dir();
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

    void restore_notification_permission(WebKitWebContext* ctx) {
        const auto choice = m_notifications.load();
        if (!choice) return;
        // A boxed type, not a GObject: it has its own unref.
        std::unique_ptr<WebKitSecurityOrigin, decltype(&webkit_security_origin_unref)> origin(
            webkit_security_origin_new_for_uri((std::string(app_origin) + "/").c_str()), &webkit_security_origin_unref);
        GList* list = g_list_append(nullptr, origin.get());
        webkit_web_context_initialize_notification_permissions(ctx, *choice ? list : nullptr, *choice ? nullptr : list);
        g_list_free(list);
    }

    static gboolean permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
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

    void ask_notification_permission(WebKitPermissionRequest* request) {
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

    /// Reads the page's background (the theme's) and keeps it for the next start; done runs either way.
    void remember_background(std::function<void()> done) {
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
    static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<gtk_app*>(data);
        if (self->m_closing) return FALSE;
        self->m_closing = true;
        self->remember_background([self] { self->close_window(); });
        g_timeout_add(
            400,
            [](gpointer app) -> gboolean {
                static_cast<gtk_app*>(app)->close_window();
                return G_SOURCE_REMOVE;
            },
            self);
        return TRUE;
    }

    void close_window() {
        if (m_window_destroyed) return;
        m_window_destroyed = true;
        gtk_widget_destroy(m_window);
    }

    static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<gtk_app*>(data);
        // A new document listens afresh: messages wait for it to ask.
        if (event == WEBKIT_LOAD_STARTED) self->m_inbox.page_reloading();
        if (event != WEBKIT_LOAD_FINISHED || self->m_loaded_once) return;
        self->m_loaded_once = true;
        if (self->m_hooks.on_loaded) self->m_hooks.on_loaded(*self);
    }

    // ---- File drops ----------------------------------------------------------
    //
    // The engine gives the page no dropped files and would navigate to a
    // dropped file's address, so drops from outside the page are taken here
    // and handed to the page as an event with one-time addresses.

    bool is_foreign_drag(GdkDragContext* context) const {
        return gtk_drag_get_source_widget(context) != GTK_WIDGET(m_view);
    }

    static gboolean drag_motion(GtkWidget*, GdkDragContext* context, int, int, guint time, gpointer data) {
        if (!static_cast<gtk_app*>(data)->is_foreign_drag(context)) return FALSE;
        gdk_drag_status(context, GDK_ACTION_COPY, time);
        return TRUE;
    }

    static void drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
        if (static_cast<gtk_app*>(data)->is_foreign_drag(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
    }

    static gboolean drag_drop(GtkWidget* widget, GdkDragContext* context, int, int, guint time, gpointer data) {
        if (!static_cast<gtk_app*>(data)->is_foreign_drag(context)) return FALSE;
        gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
        return TRUE;
    }

    static void drag_data_received(GtkWidget* widget, GdkDragContext* context, int x, int y,
                                   GtkSelectionData* selection, guint, guint time, gpointer data) {
        auto* self = static_cast<gtk_app*>(data);
        if (!self->is_foreign_drag(context)) return;
        g_signal_stop_emission_by_name(widget, "drag-data-received");
        g_strv_ptr uris(gtk_selection_data_get_uris(selection));
        std::vector<dropped_file> files;
        for (char** uri = uris.get(); uri && *uri; ++uri) {
            if (auto file = self->register_drop(*uri)) files.push_back(std::move(*file));
        }
        gtk_drag_finish(context, !files.empty(), FALSE, time);
        if (!files.empty()) self->evaluate(drop_event_script(x, y, files), [](auto) {});
    }

    std::optional<dropped_file> register_drop(const char* uri) {
        g_object_ptr<GFile> file(g_file_new_for_uri(uri));
        g_char_ptr path(g_file_get_path(file.get()));
        if (!path) return std::nullopt;
        g_object_ptr<GFileInfo> info(g_file_query_info(file.get(),
                                                       "standard::type,standard::size,standard::display-name",
                                                       G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
        if (!info || g_file_info_get_file_type(info.get()) != G_FILE_TYPE_REGULAR) return std::nullopt;
        dropped_file dropped{
            g_file_info_get_display_name(info.get()), static_cast<std::uint64_t>(g_file_info_get_size(info.get())), {}};
        dropped.url = m_drops.add(path.get(), std::chrono::steady_clock::now());
        return dropped;
    }

    const app_config& m_config;
    const run_hooks& m_hooks;
    notification_choice m_notifications;
    window_background m_background;
    std::unique_ptr<secret_store> m_secrets;
    drop_registry m_drops;
    external_open_gate m_opens;
    page_inbox m_inbox;
    made_files m_made;
    bool m_printing = false;
    g_object_ptr<WebKitWebsiteDataManager> m_data_manager;
    g_object_ptr<WebKitWebContext> m_context;
    WebKitWebView* m_view = nullptr;  // owned by the window
    GtkWidget* m_window = nullptr;    // owned by GTK until destroyed
    bool m_loaded_once = false;
    bool m_closing = false;
    bool m_window_destroyed = false;
};

}  // namespace

std::expected<void, std::string> run_app(const app_config& config, const run_hooks& hooks) {
    gtk_app app(config, hooks);
    return app.run();
}

}  // namespace duskfern
