// duskfern-review: reviews a paper's own text on this machine.
//   duskfern-review [--port N] [--data DIR] [--user-packs DIR] [--assets-port N]
// Listens on 127.0.0.1 only (port 8788 unless given; 0 picks a free one and
// prints it). The review assets are read from DIR, from $DUSKFERN_REVIEW_DATA,
// or from review-data beside the executable; packs the user installs are kept
// in --user-packs (default: the user's data folder). With --assets-port it
// also publishes the shipped packs (<data>/assets) as an asset service there.
//
// The asset service alone, for a folder of packs (see asset_site.hpp):
//   duskfern-review --index FOLDER      write its manifests and health answer
//   duskfern-review --serve-assets FOLDER [--host H] [--port N] [--token-file F]
//                                       serve it (127.0.0.1:8787 unless given;
//                                       the token also from $DUSKFERN_ASSETS_TOKEN)
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "api.hpp"
#include "asset_site.hpp"
#include "http_server.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t max_body_bytes = 64u * 1024 * 1024;

struct options {
    int port = -1;  // the mode's default unless given
    fs::path data;
    fs::path user_packs;
    int assets_port = -1;  // no asset service beside the reviews
    fs::path index;
    fs::path serve_assets;
    std::string host = "127.0.0.1";
    fs::path token_file;
};

std::optional<int> read_port(const char* text) {
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    if (*end != '\0' || port < 0 || port > 65535) return std::nullopt;
    return static_cast<int>(port);
}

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
        const bool has_value = k + 1 < argc;
        if ((arg == "--port" || arg == "--assets-port") && has_value) {
            const auto port = read_port(argv[++k]);
            if (!port) return std::nullopt;
            (arg == "--port" ? opts.port : opts.assets_port) = *port;
        } else if (arg == "--data" && has_value) {
            opts.data = argv[++k];
        } else if (arg == "--user-packs" && has_value) {
            opts.user_packs = argv[++k];
        } else if (arg == "--index" && has_value) {
            opts.index = argv[++k];
        } else if (arg == "--serve-assets" && has_value) {
            opts.serve_assets = argv[++k];
        } else if (arg == "--host" && has_value) {
            opts.host = argv[++k];
        } else if (arg == "--token-file" && has_value) {
            opts.token_file = argv[++k];
        } else {
            return std::nullopt;
        }
    }
    if (opts.data.empty()) opts.data = default_data_dir();
    if (opts.user_packs.empty()) opts.user_packs = review::default_user_pack_dir();
    if (opts.port < 0) opts.port = opts.serve_assets.empty() ? 8788 : 8787;
    return opts;
}

review::http_request to_request(const httplib::Request& req) {
    review::http_request out{req.method, req.path, {}, req.body, {}};
    for (const auto& [name, value] : req.params) out.params.emplace(name, value);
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

/// Socket options every server of this program uses.
void configure(review::http_server& server) {
    // Status answers are small and written in two parts; without this, Nagle's
    // algorithm and delayed acknowledgement hold each poll for tens of milliseconds.
    server.set_tcp_nodelay(true);
    // Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which
    // would let a second service share the port instead of failing to start.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

template <typename Api>
void route_all(review::http_server& server, const Api& api) {
    const auto handle = [&api](const httplib::Request& req, httplib::Response& res) {
        write_response(api.handle(to_request(req)), res);
    };
    for (auto route : {&httplib::Server::Get, &httplib::Server::Post, &httplib::Server::Put, &httplib::Server::Delete,
                       &httplib::Server::Patch, &httplib::Server::Options})
        (server.*route)(".*", handle);
}

std::string read_token(const options& opts) {
    if (!opts.token_file.empty()) {
        auto text = review::read_file_bytes(opts.token_file);
        if (!text) throw std::runtime_error(text.error());
        while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
        return *text;
    }
    const char* env = std::getenv("DUSKFERN_ASSETS_TOKEN");
    return env ? env : "";
}

}  // namespace

int main(int argc, char** argv) {
    const auto opts = parse_options(argc, argv);
    if (!opts) {
        std::cerr << "usage: duskfern-review [--port N] [--data DIR] [--user-packs DIR] [--assets-port N]\n"
                     "       duskfern-review --index FOLDER\n"
                     "       duskfern-review --serve-assets FOLDER [--host H] [--port N] [--token-file F]\n";
        return 2;
    }
    if (!opts->index.empty()) {
        const auto done = review::index_asset_folder(opts->index, review::local_iso_time());
        if (!done) {
            std::cerr << "duskfern-review: 无法建立资产索引：" << done.error() << "\n";
            return 1;
        }
        std::cout << "indexed " << done->packs << " packs in " << opts->index.string() << "\n";
        return 0;
    }

    // Signals are taken by one thread with sigwait, so stopping never runs inside a handler.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    if (!opts->serve_assets.empty()) {
        std::string token;
        try {
            token = read_token(*opts);
        } catch (const std::exception& e) {
            std::cerr << "duskfern-review: 无法读取访问令牌：" << e.what() << "\n";
            return 1;
        }
        const review::asset_site site(opts->serve_assets, token);
        review::http_server server;
        configure(server);
        const int port = server.bind_to(opts->host, opts->port);
        if (port < 0) {
            std::cerr << "duskfern-review: 无法监听 " << opts->host << ":" << opts->port << "\n";
            return 1;
        }
        route_all(server, site);
        std::jthread stopper([&](const std::stop_token&) {
            int signal_number = 0;
            sigwait(&stop_signals, &signal_number);
            server.stop();
        });
        std::cout << "duskfern-review assets listening on http://" << opts->host << ":" << port << std::endl;
        server.listen_after_bind();
        // Releases the stopper from sigwait, which takes the signal: nothing is terminated.
        pthread_kill(stopper.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
        return 0;
    }

    std::unique_ptr<review::pack_store> store;
    try {
        store = std::make_unique<review::pack_store>(review::read_shipped_assets(opts->data), opts->user_packs);
    } catch (const review::pack_error& e) {
        std::cerr << "duskfern-review: 评审资产无法加载：" << e.what() << "\n";
        return 1;
    }
    if (!store->start_notice().empty()) std::cerr << "duskfern-review: " << store->start_notice() << "\n";

    review::job_store jobs([] { return std::chrono::steady_clock::now(); });
    // Room after the largest body for chunk framing; anything longer is cut off.
    review::http_server server({.max_body_bytes = max_body_bytes + 1024 * 1024});
    server.set_payload_max_length(max_body_bytes);
    configure(server);

    const int port = server.bind_to("127.0.0.1", opts->port);
    if (port < 0) {
        std::cerr << "duskfern-review: 无法监听 127.0.0.1:" << opts->port << "，端口可能已被另一个评审服务占用\n";
        return 1;
    }

    const review::review_api api(jobs, *store, port);
    route_all(server, api);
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

    // The shipped packs published beside the reviews, so the asset center has a
    // service out of the box. Its port being taken (another copy of the app)
    // leaves the reviews running: whoever holds it serves the same packs.
    const review::asset_site shipped_site(opts->data / "assets", "");
    review::http_server asset_server;
    std::jthread asset_thread;
    if (opts->assets_port >= 0) {
        configure(asset_server);
        const int asset_port = asset_server.bind_to("127.0.0.1", opts->assets_port);
        if (asset_port < 0) {
            std::cerr << "duskfern-review: 资产服务无法监听 127.0.0.1:" << opts->assets_port << "\n";
        } else {
            route_all(asset_server, shipped_site);
            asset_thread = std::jthread([&] { asset_server.listen_after_bind(); });
            std::cout << "duskfern-review publishes its packs at http://127.0.0.1:" << asset_port << std::endl;
        }
    }

    std::jthread worker([&] {
        while (auto job = jobs.next_job()) review::run_job(*job, *store->current(), jobs, review::local_date());
    });
    std::jthread stopper([&](const std::stop_token&) {
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        server.stop();
        asset_server.stop();
    });

    std::cout << "duskfern-review listening on http://127.0.0.1:" << port << std::endl;
    server.listen_after_bind();
    asset_server.stop();
    jobs.close();
    // The stopper thread waits in sigwait; a signal to ourselves releases it
    // when the server ended for another reason.
    pthread_kill(stopper.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
    return 0;
}
