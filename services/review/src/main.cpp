// duskfern-review: reviews a paper's own text on this machine.
//   duskfern-review [--port N] [--data DIR] [--user-packs DIR] [--assets-port N]
//                   [--token-file F | --token-stdin] [--allow-origin O]...
// With a credential (the file's first line, the first line read from stdin, or
// $DUSKFERN_REVIEW_TOKEN) every request but a CORS preflight and the owner
// proof must carry "Authorization: Bearer {credential}", and of the pages only
// the app (app://main) and the origins named with --allow-origin may call it.
// A parent hands its child one through a pipe, never on the command line,
// where every local process could read it. Without a credential the service
// answers reads, and pages on this machine, but refuses every request that
// changes state (a submission, a pack installed or removed) with how to set one.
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
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api.hpp"
#include "asset_site.hpp"
#include "http_server.hpp"

namespace fs = std::filesystem;

namespace {

struct options {
    int port = -1;  // the mode's default unless given
    fs::path data;
    fs::path user_packs;
    int assets_port = -1;  // no asset service beside the reviews
    fs::path index;
    fs::path serve_assets;
    std::string host = "127.0.0.1";
    fs::path token_file;
    bool token_stdin = false;
    std::vector<std::string> allow_origins;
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
        } else if (arg == "--token-stdin") {
            opts.token_stdin = true;
        } else if (arg == "--allow-origin" && has_value) {
            opts.allow_origins.emplace_back(argv[++k]);
        } else {
            return std::nullopt;
        }
    }
    if (opts.data.empty()) opts.data = default_data_dir();
    if (opts.user_packs.empty()) opts.user_packs = review::default_user_pack_dir();
    if (opts.port < 0) opts.port = opts.serve_assets.empty() ? 8788 : 8787;
    return opts;
}

/// Waits for SIGINT or SIGTERM, blocked in every thread since the start.
void wait_for_stop(const sigset_t& stop_signals) {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
}

std::string read_token(const options& opts, const char* variable) {
    if (opts.token_stdin) {
        std::string line;
        std::getline(std::cin, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) throw std::runtime_error("标准输入没有给出凭据");
        return line;
    }
    if (!opts.token_file.empty()) {
        auto text = review::read_file_bytes(opts.token_file);
        if (!text) throw std::runtime_error(text.error());
        while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
        return *text;
    }
    const char* env = std::getenv(variable);
    return env ? env : "";
}

review::http_handlers asset_handlers(const review::asset_site& site) {
    return {.admit = [&site](const review::http_request& head, std::size_t) { return site.admit(head); },
            .handle = [&site](const review::http_request& request) { return site.handle(request); },
            .origin_allowed = review::origin_allowed};
}

/// The asset service takes no bodies: the little a request may carry is capped low.
review::connection_limits asset_limits() {
    return {.max_body_bytes = 64 * 1024, .max_bodies_bytes = 16u * 1024 * 1024};
}

}  // namespace

int main(int argc, char** argv) {
    const auto opts = parse_options(argc, argv);
    if (!opts) {
        std::cerr << "usage: duskfern-review [--port N] [--data DIR] [--user-packs DIR] [--assets-port N]\n"
                     "                       [--token-file F | --token-stdin] [--allow-origin ORIGIN]...\n"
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
            token = read_token(*opts, "DUSKFERN_ASSETS_TOKEN");
        } catch (const std::exception& e) {
            std::cerr << "duskfern-review: 无法读取访问令牌：" << e.what() << "\n";
            return 1;
        }
        const review::asset_site site(opts->serve_assets, token);
        review::http_server server(asset_handlers(site), asset_limits());
        const auto port = server.start(opts->host, opts->port);
        if (!port) {
            std::cerr << "duskfern-review: 无法监听 " << opts->host << ":" << opts->port << "\n";
            return 1;
        }
        std::cout << "duskfern-review assets listening on http://" << opts->host << ":" << *port << std::endl;
        wait_for_stop(stop_signals);
        server.stop();
        return 0;
    }

    std::string credential;
    try {
        credential = read_token(*opts, "DUSKFERN_REVIEW_TOKEN");
    } catch (const std::exception& e) {
        std::cerr << "duskfern-review: 无法读取访问凭据：" << e.what() << "\n";
        return 1;
    }

    std::unique_ptr<review::pack_store> store;
    try {
        store = std::make_unique<review::pack_store>(review::read_shipped_assets(opts->data), opts->user_packs);
    } catch (const review::pack_error& e) {
        std::cerr << "duskfern-review: 评审资产无法加载：" << e.what() << "\n";
        return 1;
    }
    if (!store->start_notice().empty()) std::cerr << "duskfern-review: " << store->start_notice() << "\n";

    const review::origin_rules origins{.loopback_pages = credential.empty(), .named = opts->allow_origins};
    if (credential.empty())
        std::cerr << "duskfern-review: 没有设置访问凭据：只回答读取，不接受提交评审或更改评审包"
                     "（用 --token-file、--token-stdin 或 DUSKFERN_REVIEW_TOKEN 设置）\n";

    review::job_store jobs([] { return std::chrono::steady_clock::now(); });
    // The api needs the port for its Host check and the server the api: until
    // the api is made, just after the port is bound, requests are told to wait.
    std::atomic<const review::review_api*> api{nullptr};
    const auto not_ready = review::error_response(503, "starting", "评审服务正在启动");
    review::http_server server(
        {.admit = [&](const review::http_request& head, std::size_t declared) -> std::optional<review::http_response> {
             const auto* a = api.load();
             return a ? a->admit(head, declared) : not_ready;
         },
         .handle =
             [&](const review::http_request& request) {
                 const auto* a = api.load();
                 return a ? a->handle(request) : not_ready;
             },
         .origin_allowed = [&origins](std::string_view origin) { return origins.allows(origin); }},
        {.max_body_bytes = review::max_body_bytes, .too_large_message = std::string(review::too_large_message)});
    const auto port = server.start("127.0.0.1", opts->port);
    if (!port) {
        std::cerr << "duskfern-review: 无法监听 127.0.0.1:" << opts->port << "，端口可能已被另一个评审服务占用\n";
        return 1;
    }
    review::review_api review_api(jobs, *store, *port);
    review_api.allow_origins(origins);
    if (credential.empty())
        review_api.refuse_changes_without_credential();
    else
        review_api.require_credential(std::move(credential));
    api = &review_api;

    // The shipped packs published beside the reviews, so the asset center has a
    // service out of the box. Its port being taken (another copy of the app)
    // leaves the reviews running: whoever holds it serves the same packs.
    const review::asset_site shipped_site(opts->data / "assets", "");
    review::http_server asset_server(asset_handlers(shipped_site), asset_limits());
    if (opts->assets_port >= 0) {
        const auto asset_port = asset_server.start("127.0.0.1", opts->assets_port);
        if (!asset_port)
            std::cerr << "duskfern-review: 资产服务无法监听 127.0.0.1:" << opts->assets_port << "\n";
        else
            std::cout << "duskfern-review publishes its packs at http://127.0.0.1:" << *asset_port << std::endl;
    }

    std::jthread worker([&] {
        while (auto job = jobs.next_job()) review::run_job(*job, *store->current(), jobs, review::local_date());
    });

    std::cout << "duskfern-review listening on http://127.0.0.1:" << *port << std::endl;
    wait_for_stop(stop_signals);
    server.stop();
    asset_server.stop();
    jobs.close();
    return 0;
}
