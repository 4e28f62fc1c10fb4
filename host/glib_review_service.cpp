#include "glib_review_service.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "glib_ptr.hpp"
#include "review_channel.hpp"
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

/// What a probe found: the answer, and the record of a service that proved it is this user's.
struct probe_result {
    health_answer answer = health_answer::none;
    std::optional<service_record> adopted;
};

/// What a probe looks at, copied for the worker thread.
struct probe_job {
    bool own_child = false;  ///< a readiness poll of the child this app started
    int port = 0;
    std::string credential;
    fs::path records;
};

/// Runs on a worker thread. A readiness poll asks the app's own child for its proof. A first
/// look asks the service the user's record names for its proof (never sending the credential
/// to anything unproven), then looks at the fixed port.
probe_result look(const probe_job& job) {
    if (job.own_child)
        return {service_proves(job.port, job.credential, probe_limit) ? health_answer::proven : health_answer::none,
                std::nullopt};
    if (auto record = adoptable_service(job.records, probe_limit)) return {health_answer::proven, std::move(record)};
    return {read_health_answer(loopback_exchange(review_service_port, health_request(), probe_limit)), std::nullopt};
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

namespace {

/// The executable, unless there is no credential to start it with.
std::expected<fs::path, std::string> startable(std::expected<fs::path, std::string> executable,
                                               const std::expected<std::string, std::string>& credential) {
    if (executable && !credential) return std::unexpected(credential.error());
    return executable;
}

std::string loopback_url(int port) { return "http://127.0.0.1:" + std::to_string(port); }

/// The read end of a pipe that holds `text` and whose write end is closed.
std::expected<int, std::string> credential_pipe(const std::string& text) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
    const bool written = ::write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(ends[1]);
    if (!written) {
        ::close(ends[0]);
        return std::unexpected(std::string("无法写入凭据"));
    }
    return ends[0];
}

}  // namespace

struct review_service_keeper::impl {
    std::expected<std::string, std::string> credential = make_credential();
    review_service_supervisor supervisor;
    listeners tell;
    fs::path records;
    g_object_ptr<GSubprocess> child;
    g_object_ptr<GCancellable> cancel{g_cancellable_new()};
    bool child_running = false;
    int child_port = 0;
    long recorded_pid = 0;  ///< the child the record names, 0 when none
    std::optional<service_record> adopted;

    impl(std::expected<fs::path, std::string> executable, listeners listeners, fs::path record_dir)
        : supervisor(startable(std::move(executable), credential)),
          tell(std::move(listeners)),
          records(std::move(record_dir)) {}

    std::optional<review_service_address> address() const {
        using s = review_service_supervisor::state;
        if (supervisor.current() == s::running_own && credential) return {{loopback_url(child_port), *credential}};
        if (supervisor.current() == s::using_other && adopted) return {{loopback_url(adopted->port), adopted->token}};
        return std::nullopt;
    }

    /// The record names the app's own service while it answers, so the user's other starts can use it.
    void keep_record() {
        if (supervisor.current() != review_service_supervisor::state::running_own || !child || recorded_pid != 0)
            return;
        const char* id = g_subprocess_get_identifier(child.get());
        const long pid = id ? std::atol(id) : 0;
        if (auto written = write_record(records, {child_port, pid, *credential}); !written)
            std::fprintf(stderr, "duskfern: %s\n", written.error().c_str());
        else
            recorded_pid = pid;
    }

    void forget_record() {
        if (recorded_pid != 0) remove_record(records, recorded_pid);
        recorded_pid = 0;
    }

    void perform(step next) {
        keep_record();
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
                const std::unique_ptr<probe_result> found(
                    static_cast<probe_result*>(g_task_propagate_pointer(t, nullptr)));
                auto* self = static_cast<impl*>(data);
                const step next = self->supervisor.on_health(found->answer, std::chrono::steady_clock::now());
                if (self->supervisor.current() == review_service_supervisor::state::using_other && found->adopted)
                    self->adopted = found->adopted;
                self->perform(next);
            },
            this);
        const bool own_child = supervisor.current() == review_service_supervisor::state::starting;
        g_task_set_task_data(task, new probe_job{own_child, child_port, credential.value_or(std::string()), records},
                             [](gpointer p) { delete static_cast<probe_job*>(p); });
        g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
            g_task_return_pointer(t, new probe_result(look(*static_cast<probe_job*>(data))),
                                  [](gpointer p) { delete static_cast<probe_result*>(p); });
        });
        g_object_unref(task);
    }

    void launch() {
        const fs::path* executable = supervisor.executable();
        child_port = supervisor.launch_port();
        if (child_port == 0) {
            child_port = free_loopback_port();
            if (child_port == 0) return perform(supervisor.on_child_gone("评审服务无法启动：本机没有空闲端口"));
            std::fprintf(stderr,
                         "duskfern: 127.0.0.1:%d 上的程序没有证明它是本用户的评审服务，不会使用；"
                         "本应用的评审服务改在端口 %d 上启动\n",
                         static_cast<int>(review_service_port), child_port);
        }
        g_object_ptr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(
            static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
        // The credential goes to the child through its standard input, never its command line: a
        // pipe filled and closed before the child exists, so a child that never reads it costs
        // nothing (no write into a pipe it has closed) and what it says on stderr is still read.
        auto input = credential_pipe(*credential + "\n");
        if (!input) return perform(supervisor.on_child_gone("评审服务无法启动：" + input.error()));
        g_subprocess_launcher_take_stdin_fd(launcher.get(), *input);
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
        const std::string port = std::to_string(child_port);
        child.reset(g_subprocess_launcher_spawn(launcher.get(), &raw, executable->c_str(), "--port", port.c_str(),
                                                "--assets-port", asset_port.c_str(), "--token-stdin", nullptr));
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
                self->forget_record();
                const std::string reason = exit_reason(G_SUBPROCESS(source), err ? err : "");
                self->perform(self->supervisor.on_child_gone(reason));
            },
            this);
        perform(supervisor.on_launched(std::chrono::steady_clock::now()));
    }

    void stop() {
        g_cancellable_cancel(cancel.get());
        forget_record();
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
    : m_impl(std::make_unique<impl>(std::move(executable), std::move(tell),
                                    private_runtime_dir(g_get_user_runtime_dir()))) {}

std::optional<review_service_address> review_service_keeper::address() const { return m_impl->address(); }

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
