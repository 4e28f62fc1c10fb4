#include "app_session.hpp"

#include <gio/gio.h>
#include <glib-unix.h>
#include <signal.h>

#include "glib_ptr.hpp"
#include "glib_review_service.hpp"
#include "page_inbox.hpp"

namespace duskfern {

struct app_session::impl {
    session_options options;
    g_object_ptr<GApplication> application;
    std::vector<std::string> pending;  ///< files to open once the window exists
    window_handle* window = nullptr;
    std::unique_ptr<review_service_keeper> service;
    std::vector<guint> signal_sources;

    void open(const std::string& path) {
        if (window)
            window->open_document(path);
        else
            pending.push_back(path);
    }

    void window_created(window_handle& w) {
        window = &w;
        for (const auto& path : pending) w.open_document(path);
        pending.clear();
        for (int number : {SIGTERM, SIGINT, SIGHUP})
            signal_sources.push_back(g_unix_signal_add(
                number,
                [](gpointer data) -> gboolean {
                    auto* self = static_cast<impl*>(data);
                    if (self->window) self->window->close();
                    self->window = nullptr;
                    return G_SOURCE_CONTINUE;
                },
                this));
        if (options.review_service) {
            review_service_keeper::listeners tell{
                .unavailable =
                    [this](const std::string& reason, bool stopped) {
                        if (window) window->post_message(review_service_unavailable_message(reason, stopped));
                    },
                .available =
                    [this] {
                        if (window) window->post_message(review_service_available_message());
                    },
            };
            service = std::make_unique<review_service_keeper>(locate_review_service(), std::move(tell));
            service->start();
        }
    }

    void finish() {
        window = nullptr;
        for (guint source : signal_sources) g_source_remove(source);
        signal_sources.clear();
        if (service) service->stop();
    }

    static void on_open(GApplication*, GFile** files, gint count, gchar*, gpointer data) {
        auto* self = static_cast<impl*>(data);
        for (gint k = 0; k < count; ++k) {
            g_char_ptr path(g_file_get_path(files[k]));
            if (path) self->open(path.get());
        }
        if (self->window) self->window->present();
    }

    static void on_activate(GApplication*, gpointer data) {
        auto* self = static_cast<impl*>(data);
        if (self->window) self->window->present();
    }
};

app_session::app_session(const app_metadata& meta, const std::vector<std::string>& files, session_options options)
    : m_impl(std::make_unique<impl>()) {
    m_impl->options = options;
    std::vector<g_object_ptr<GFile>> opened;
    for (const auto& arg : files) opened.emplace_back(g_file_new_for_commandline_arg(arg.c_str()));
    if (options.single_instance) {
        const std::string id(meta.identifier);
        m_impl->application.reset(g_application_new(id.c_str(), G_APPLICATION_HANDLES_OPEN));
        GApplication* app = m_impl->application.get();
        g_signal_connect(app, "open", G_CALLBACK(&impl::on_open), m_impl.get());
        g_signal_connect(app, "activate", G_CALLBACK(&impl::on_activate), m_impl.get());
        // Without a session bus the app simply runs as its own instance.
        if (g_application_register(app, nullptr, nullptr) && g_application_get_is_remote(app)) {
            std::vector<GFile*> list;
            for (auto& f : opened) list.push_back(f.get());
            if (list.empty())
                g_application_activate(app);
            else
                g_application_open(app, list.data(), static_cast<gint>(list.size()), "");
            if (GDBusConnection* bus = g_application_get_dbus_connection(app))
                g_dbus_connection_flush_sync(bus, nullptr, nullptr);
            m_handed_over = true;
            return;
        }
    }
    for (std::size_t k = 0; k < opened.size(); ++k) {
        g_char_ptr path(g_file_get_path(opened[k].get()));
        m_impl->pending.push_back(path ? path.get() : files[k]);
    }
}

app_session::~app_session() { finish(); }

void app_session::attach(run_hooks& hooks) {
    hooks.on_created = [self = m_impl.get(), earlier = hooks.on_created](window_handle& w) {
        self->window_created(w);
        if (earlier) earlier(w);
    };
    hooks.open_in_browser = open_in_system_browser;
    hooks.restart_review_service = [self = m_impl.get()] { return self->service && self->service->retry(); };
    hooks.review_service = [self = m_impl.get()] {
        return self->service ? self->service->address() : std::optional<review_service_address>();
    };
}

void app_session::finish() { m_impl->finish(); }

}  // namespace duskfern
