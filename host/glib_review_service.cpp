#include "glib_review_service.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "glib_ptr.hpp"
#include "review_service.hpp"

namespace duskfern {

namespace fs = std::filesystem;

namespace {

using step = review_service_supervisor::step;
using kind = step::kind;

constexpr auto probe_limit = std::chrono::milliseconds(400);

struct main_context_deleter {
    void operator()(GMainContext* c) const { g_main_context_unref(c); }
};
using g_main_context_ptr = std::unique_ptr<GMainContext, main_context_deleter>;
constexpr guint stop_grace_ms = 2000;

/// One blocking `GET /v1/health` on the service's port, bounded by probe_limit.
/// Runs on a worker thread; an empty answer means nothing answered.
std::string ask_health() {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (sock < 0) return {};
    const auto deadline = std::chrono::steady_clock::now() + probe_limit;
    const auto wait_for = [&](short events) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{sock, events, 0};
        return ::poll(&p, 1, static_cast<int>(left.count())) == 1 && !(p.revents & (POLLERR | POLLNVAL));
    };
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(review_service_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    int error = 0;
    socklen_t error_size = sizeof error;
    const bool connected = (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
                            (errno == EINPROGRESS && wait_for(POLLOUT) &&
                             ::getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &error_size) == 0 && error == 0));
    const std::string request = health_request();
    if (connected &&
        ::send(sock, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        while (answer.size() < 64 * 1024 && wait_for(POLLIN)) {
            const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(sock);
    return answer;
}

/// The last line the service wrote before it ended, without its name.
std::string last_line(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    const auto from = text.rfind('\n');
    std::string_view line = from == std::string_view::npos ? text : text.substr(from + 1);
    const std::string prefix = std::string(review_service_name) + ": ";
    if (line.starts_with(prefix)) line.remove_prefix(prefix.size());
    return std::string(line.substr(0, 300));
}

std::string exit_reason(GSubprocess* child, std::string_view err) {
    if (auto line = last_line(err); !line.empty()) return line;
    if (g_subprocess_get_if_signaled(child))
        return "进程被信号 " + std::to_string(g_subprocess_get_term_sig(child)) + " 结束";
    // The service ends with status 0 only when asked to stop (SIGTERM, SIGINT), by someone other than the app.
    const int status = g_subprocess_get_exit_status(child);
    if (status == 0) return "进程被外部停止";
    return "进程异常退出，退出码 " + std::to_string(status);
}

}  // namespace

std::expected<fs::path, std::string> locate_review_service() {
    review_service_places places;
    if (const char* chosen = std::getenv(std::string(review_service_variable).c_str()); chosen && *chosen)
        places.from_environment = fs::path(chosen);
    std::error_code ec;
    places.own_directory = fs::read_symlink("/proc/self/exe", ec).parent_path();
#ifdef DUSKFERN_REVIEW_BUILD_PATH
    places.build_tree = fs::path(DUSKFERN_REVIEW_BUILD_PATH);
#endif
#ifdef DUSKFERN_REVIEW_INSTALL_PATH
    places.install_prefix = fs::path(DUSKFERN_REVIEW_INSTALL_PATH);
#endif
    return find_review_service(places, [](const fs::path& p) {
        std::error_code e;
        return fs::is_regular_file(p, e) && ::access(p.c_str(), X_OK) == 0;
    });
}

struct review_service_keeper::impl {
    review_service_supervisor supervisor;
    listeners tell;
    g_object_ptr<GSubprocess> child;
    g_object_ptr<GCancellable> cancel{g_cancellable_new()};
    bool child_running = false;

    impl(std::expected<fs::path, std::string> executable, listeners listeners)
        : supervisor(std::move(executable)), tell(std::move(listeners)) {}

    void perform(step next) {
        if (auto notice = supervisor.take_notice(); notice && tell.unavailable)
            tell.unavailable(*notice, supervisor.stopped_after_running());
        if (supervisor.take_recovery() && tell.available) tell.available();
        if (next.what == kind::nothing) return;
        if (next.delay.count() > 0) return later(next);
        switch (next.what) {
            case kind::probe:
            case kind::poll:
                return probe();
            case kind::launch:
                return launch();
            case kind::stop_child:
                if (child) g_subprocess_send_signal(child.get(), SIGTERM);
                return;
            case kind::nothing:
                return;
        }
    }

    void later(step next) {
        // The timer holds the cancellable, not only this object: once stopped, it is looked at first.
        struct delayed {
            impl* self;
            step what;
            g_object_ptr<GCancellable> cancel;
        };
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(next.delay.count()),
            [](gpointer data) -> gboolean {
                auto* d = static_cast<delayed*>(data);
                if (!g_cancellable_is_cancelled(d->cancel.get())) d->self->perform({d->what.what});
                return G_SOURCE_REMOVE;
            },
            new delayed{this, next, g_object_ptr<GCancellable>(G_CANCELLABLE(g_object_ref(cancel.get())))},
            [](gpointer data) { delete static_cast<delayed*>(data); });
    }

    void probe() {
        GTask* task = g_task_new(
            nullptr, cancel.get(),
            [](GObject*, GAsyncResult* result, gpointer data) {
                GTask* t = G_TASK(result);
                if (g_task_had_error(t) || g_cancellable_is_cancelled(g_task_get_cancellable(t))) return;
                auto* answer = static_cast<std::string*>(g_task_propagate_pointer(t, nullptr));
                const std::unique_ptr<std::string> owned(answer);
                auto* self = static_cast<impl*>(data);
                self->perform(
                    self->supervisor.on_health(read_health_answer(*answer), std::chrono::steady_clock::now()));
            },
            this);
        g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer, GCancellable*) {
            g_task_return_pointer(t, new std::string(ask_health()),
                                  [](gpointer p) { delete static_cast<std::string*>(p); });
        });
        g_object_unref(task);
    }

    void launch() {
        const fs::path* executable = supervisor.executable();
        g_object_ptr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(
            static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
        g_subprocess_launcher_set_child_setup(
            launcher.get(),
            [](gpointer) {
                // Its own process group, so a Ctrl-C meant for the app reaches the app,
                // which stops the service; and it ends with the app, should the app crash.
                ::setpgid(0, 0);
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            },
            nullptr, nullptr);
        GError* raw = nullptr;
        // The service also publishes the packs shipped with the app, so the asset
        // center's preset address answers out of the box.
        const std::string asset_port = std::to_string(asset_service_port);
        child.reset(g_subprocess_launcher_spawn(launcher.get(), &raw, executable->c_str(), "--assets-port",
                                                asset_port.c_str(), nullptr));
        g_error_ptr error(raw);
        if (!child) {
            return perform(supervisor.on_child_gone("评审服务无法启动：" + std::string(error->message)));
        }
        child_running = true;
        // Reads what the service writes to stderr until it ends, so a failure can be shown.
        g_subprocess_communicate_utf8_async(
            child.get(), nullptr, cancel.get(),
            [](GObject* source, GAsyncResult* result, gpointer data) {
                char* err = nullptr;
                GError* raw = nullptr;
                g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, nullptr, &err, &raw);
                g_char_ptr owned(err);
                g_error_ptr error(raw);
                // Stopped: the keeper may be gone, and stop() waits for the child itself.
                if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
                auto* self = static_cast<impl*>(data);
                // Communication ends at EOF; the exit status comes with the wait.
                g_subprocess_wait(G_SUBPROCESS(source), nullptr, nullptr);
                self->child_running = false;
                const std::string reason = exit_reason(G_SUBPROCESS(source), err ? err : "");
                self->perform(self->supervisor.on_child_gone(reason));
            },
            this);
        perform(supervisor.on_launched(std::chrono::steady_clock::now()));
    }

    void stop() {
        g_cancellable_cancel(cancel.get());
        const step last = supervisor.on_close();
        if (last.what != kind::stop_child || !child || !child_running) return;
        child_running = false;
        g_subprocess_send_signal(child.get(), SIGTERM);
        // Waits on a context of its own: the app's loop is not run again, so no
        // timer or callback of the closed window can fire while the service stops.
        g_main_context_ptr waiting(g_main_context_new());
        g_main_context_push_thread_default(waiting.get());
        bool ended = false;
        g_subprocess_wait_async(
            child.get(), nullptr, [](GObject*, GAsyncResult*, gpointer flag) { *static_cast<bool*>(flag) = true; },
            &ended);
        bool out_of_time = false;
        GSource* timer = g_timeout_source_new(stop_grace_ms);
        g_source_set_callback(
            timer,
            [](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &out_of_time, nullptr);
        g_source_attach(timer, waiting.get());
        while (!ended && !out_of_time) g_main_context_iteration(waiting.get(), TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
        if (!ended) {
            g_subprocess_force_exit(child.get());
            g_subprocess_wait(child.get(), nullptr, nullptr);
        }
        // The wait's answer, if it came after the force, is taken here and not later.
        while (!ended) g_main_context_iteration(waiting.get(), TRUE);
        g_main_context_pop_thread_default(waiting.get());
    }
};

review_service_keeper::review_service_keeper(std::expected<fs::path, std::string> executable, listeners tell)
    : m_impl(std::make_unique<impl>(std::move(executable), std::move(tell))) {}

review_service_keeper::~review_service_keeper() { stop(); }

void review_service_keeper::start() { m_impl->perform(m_impl->supervisor.start()); }

void review_service_keeper::stop() { m_impl->stop(); }

bool review_service_keeper::retry() {
    auto next = m_impl->supervisor.retry();
    if (!next) return false;
    m_impl->perform(*next);
    return true;
}

}  // namespace duskfern
