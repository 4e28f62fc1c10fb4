// The GTK backend's window driver. It finds the app's window among the
// toolkit's top-level windows (the one whose content is a web view) when the
// window has just been made, and from then on works on that window and its
// view through GTK's and WebKit's own calls: the program keeps nothing for it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "glib_ptr.hpp"
#include "gtk_page_script.hpp"
#include "testing/window_driver.hpp"

namespace duskfern {

namespace {

/// The app's window: the one top-level window whose content is a web view; null unless there is exactly one.
GtkWindow* find_app_window() {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    int count = 0;
    for (GList* item = toplevels; item; item = item->next) {
        GtkWidget* content = gtk_bin_get_child(GTK_BIN(item->data));
        if (content && WEBKIT_IS_WEB_VIEW(content)) {
            found = GTK_WINDOW(item->data);
            ++count;
        }
    }
    g_list_free(toplevels);
    return count == 1 ? found : nullptr;
}

class gtk_window_driver final : public window_driver {
public:
    explicit gtk_window_driver(std::function<void(window_driver&)> on_loaded) : m_on_loaded(std::move(on_loaded)) {}

    ~gtk_window_driver() override {
        g_cancellable_cancel(m_scripts.get());
        if (m_window) g_signal_handlers_disconnect_by_data(m_window, this);
        if (m_view) g_signal_handlers_disconnect_by_data(m_view, this);
    }

    gtk_window_driver(const gtk_window_driver&) = delete;
    gtk_window_driver& operator=(const gtk_window_driver&) = delete;

    void take_hold(window_handle& app) {
        m_window = find_app_window();
        if (!m_window) {
            std::fputs("window driver: no single app window to drive\n", stderr);
            std::abort();
        }
        m_app = &app;
        m_view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(m_window)));
        // The page has only started loading: its first finished load is still to come.
        g_signal_connect(m_view, "load-changed", G_CALLBACK(&gtk_window_driver::load_changed), this);
        g_signal_connect(
            m_window, "destroy",
            G_CALLBACK(+[](GtkWidget*, gpointer self) { static_cast<gtk_window_driver*>(self)->window_gone(); }), this);
    }

    void evaluate(const std::string& function_body,
                  std::function<void(std::expected<std::string, std::string>)> done) override {
        if (!m_view) return done(std::unexpected(std::string("the window has closed")));
        run_page_function(m_view, m_scripts.get(), function_body, std::move(done));
    }

    std::string current_uri() const override {
        const char* uri = m_view ? webkit_web_view_get_uri(m_view) : nullptr;
        return uri ? uri : "";
    }

    std::pair<int, int> size() const override {
        int width = 0, height = 0;
        if (m_window) gtk_window_get_size(m_window, &width, &height);
        return {width, height};
    }

    void resize(int width, int height) override {
        if (m_window) gtk_window_resize(m_window, width, height);
    }

    std::pair<int, int> content_origin() const override {
        int x = 0, y = 0;
        if (m_view) gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(m_view)), &x, &y);
        return {x, y};
    }

    void snapshot_png(const std::string& file, std::function<void(bool)> done) override {
        if (!m_view) return done(false);
        struct request {
            std::string file;
            std::function<void(bool)> done;
        };
        webkit_web_view_get_snapshot(
            m_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, m_scripts.get(),
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<request> r(static_cast<request*>(data));
                GError* raw = nullptr;
                cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &raw);
                g_error_ptr error(raw);
                // The driver has ended: whatever the callback holds is gone with it.
                if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
                const bool saved =
                    surface && cairo_surface_write_to_png(surface, r->file.c_str()) == CAIRO_STATUS_SUCCESS;
                if (surface) cairo_surface_destroy(surface);
                r->done(saved);
            },
            new request{file, std::move(done)});
    }

    void close() override {
        if (m_app) m_app->close();
    }

private:
    static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<gtk_window_driver*>(data);
        if (event != WEBKIT_LOAD_FINISHED || self->m_loaded_once) return;
        self->m_loaded_once = true;
        if (self->m_on_loaded) self->m_on_loaded(*self);
    }

    /// The window and its view are destroyed together; the app's handle ends soon after.
    void window_gone() {
        m_window = nullptr;
        m_view = nullptr;
        m_app = nullptr;
    }

    std::function<void(window_driver&)> m_on_loaded;
    window_handle* m_app = nullptr;
    GtkWindow* m_window = nullptr;
    WebKitWebView* m_view = nullptr;  // owned by the window
    bool m_loaded_once = false;
    // Cancelled when the driver ends: a script's answer or a picture that arrives later is dropped.
    g_object_ptr<GCancellable> m_scripts{g_cancellable_new()};
};

}  // namespace

std::unique_ptr<window_driver> drive_window(run_hooks& hooks, std::function<void(window_driver&)> on_loaded) {
    auto driver = std::make_unique<gtk_window_driver>(std::move(on_loaded));
    hooks.on_created = [held = driver.get(), earlier = hooks.on_created](window_handle& app) {
        if (earlier) earlier(app);
        held->take_hold(app);
    };
    return driver;
}

}  // namespace duskfern
