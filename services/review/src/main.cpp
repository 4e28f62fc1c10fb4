// duskfern-review: reviews a paper's own text on this machine.
//   duskfern-review [--port N] [--data DIR]
// Listens on 127.0.0.1 only (port 8788 unless given; 0 picks a free one and
// prints it). The review assets are read from DIR, from $DUSKFERN_REVIEW_DATA,
// or from review-data beside the executable.
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "api.hpp"
#include "http_server.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t max_body_bytes = 64u * 1024 * 1024;

struct options {
    int port = 8788;
    fs::path data;
};

fs::path default_data_dir() {
    if (const char* env = std::getenv("DUSKFERN_REVIEW_DATA"); env && *env) return env;
    std::error_code ec;
    const auto exe_dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    for (const auto& candidate : {exe_dir / "review-data", exe_dir / ".." / "share" / "duskfern" / "review-data"})
        if (fs::is_directory(candidate)) return candidate;
    return exe_dir / "review-data";
}

std::optional<options> parse_options(int argc, char** argv) {
    options opts;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--port" && k + 1 < argc) {
            char* end = nullptr;
            const long port = std::strtol(argv[++k], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) return std::nullopt;
            opts.port = static_cast<int>(port);
        } else if (arg == "--data" && k + 1 < argc) {
            opts.data = argv[++k];
        } else {
            return std::nullopt;
        }
    }
    if (opts.data.empty()) opts.data = default_data_dir();
    return opts;
}

review::http_request to_request(const httplib::Request& req) {
    review::http_request out{req.method, req.path, {}, req.body};
    for (const auto& [name, value] : req.headers) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out.headers.emplace(std::move(lower), value);
    }
    return out;
}

void write_response(const review::http_response& from, httplib::Response& to) {
    to.status = from.status;
    std::string type = "application/json; charset=utf-8";
    for (const auto& [name, value] : from.headers) {
        if (name == "Content-Type")
            type = value;
        else
            to.set_header(name, value);
    }
    if (!from.body.empty()) to.set_content(from.body, type);
}

}  // namespace

int main(int argc, char** argv) {
    const auto opts = parse_options(argc, argv);
    if (!opts) {
        std::cerr << "usage: duskfern-review [--port N] [--data DIR]\n";
        return 2;
    }

    review::asset_library assets;
    try {
        assets = review::load_assets(opts->data);
    } catch (const review::pack_error& e) {
        std::cerr << "duskfern-review: 评审资产无法加载：" << e.what() << "\n";
        return 1;
    }

    // Signals are taken by one thread with sigwait, so stopping never runs inside a handler.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    review::job_store jobs([] { return std::chrono::steady_clock::now(); });
    // Room after the largest body for chunk framing; anything longer is cut off.
    review::http_server server({.max_body_bytes = max_body_bytes + 1024 * 1024});
    server.set_payload_max_length(max_body_bytes);
    // Status answers are small and written in two parts; without this, Nagle's
    // algorithm and delayed acknowledgement hold each poll for tens of milliseconds.
    server.set_tcp_nodelay(true);
    // Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which
    // would let a second service share the port instead of failing to start.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    const int port = server.bind_to("127.0.0.1", opts->port);
    if (port < 0) {
        std::cerr << "duskfern-review: 无法监听 127.0.0.1:" << opts->port << "，端口可能已被另一个评审服务占用\n";
        return 1;
    }

    const review::review_api api(jobs, assets, port);
    const auto handle = [&](const httplib::Request& req, httplib::Response& res) {
        write_response(api.handle(to_request(req)), res);
    };
    for (auto route : {&httplib::Server::Get, &httplib::Server::Post, &httplib::Server::Put, &httplib::Server::Delete,
                       &httplib::Server::Patch, &httplib::Server::Options})
        (server.*route)(".*", handle);
    // Failures the library answers itself (a body over the limit, a malformed
    // request) still get a JSON body the app can show.
    server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return;
        const auto answer = res.status == 413 ? review::error_response(413, "too_large", "提交内容超过 64 MB")
                                              : review::error_response(res.status, "bad_request", "请求无法处理");
        res.set_content(answer.body, "application/json; charset=utf-8");
        // The app must be able to read this refusal too, or it only sees a network error.
        const auto origin = req.get_header_value("Origin");
        if (review::origin_allowed(origin)) {
            res.set_header("Access-Control-Allow-Origin", origin);
            res.set_header("Vary", "Origin");
        }
    });

    std::jthread worker([&] {
        while (auto job = jobs.next_job()) review::run_job(*job, assets, jobs, review::local_date());
    });
    std::jthread stopper([&](std::stop_token) {
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        server.stop();
    });

    std::cout << "duskfern-review listening on http://127.0.0.1:" << port << std::endl;
    server.listen_after_bind();
    jobs.close();
    // The stopper thread waits in sigwait; a signal to ourselves releases it
    // when the server ended for another reason.
    pthread_kill(stopper.native_handle(), SIGTERM);
    return 0;
}
