// Prints how fast the review service answers the app while slow and idle
// connections hold on to it: the answer time of the app's status polls and
// submissions, alone and beside 64 slow (a head trickled byte by byte) and 64
// idle kept-alive connections.
//   slow_clients_bench [SERVICE_EXECUTABLE [DATA_DIR]]
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../tests/hostile_clients.hpp"

namespace {

using json = nlohmann::json;
using steady = std::chrono::steady_clock;

/// The credential the service is started with, as the app starts its own: it refuses submissions without one.
const std::string credential = "slow-clients-bench-credential-0123456789";

struct service_process {
    pid_t pid = -1;
    int port = 0;

    service_process(const std::string& binary, const std::string& data) {
        int out[2];
        if (pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            setenv("DUSKFERN_REVIEW_TOKEN", credential.c_str(), 1);
            execl(binary.c_str(), binary.c_str(), "--port", "0", "--data", data.c_str(), nullptr);
            _exit(127);
        }
        close(out[1]);
        FILE* stream = fdopen(out[0], "r");
        char line[512] = {};
        if (std::fgets(line, sizeof line, stream)) {
            const std::string text = line;
            if (const auto at = text.rfind(':'); at != std::string::npos) port = std::stoi(text.substr(at + 1));
        }
        std::fclose(stream);
    }
    ~service_process() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

const std::string paper =
    json{{"docId", "bench"},
         {"config",
          {{"discipline", "新闻传播学"},
           {"baseline", "t2-master"},
           {"reportFormat", "GB/T 7714-2015"},
           {"language", "zh"},
           {"target", "硕士"}}},
         {"assets", {{{"id", "review-xw"}, {"version", "2.5.0"}}, {{"id", "t2-master"}, {"version", "1.0.0"}}}},
         {"paragraphs", {{{"i", 0}, {"chapter", "前置"}, {"text", "本研究通过问卷调查发现，使用时长与信任度相关。"}}}},
         {"stats", {{"words", 20}, {"chapters", 0}, {"references", 0}}}}
        .dump();

struct figures {
    std::vector<double> ms;
    int failed = 0;
};

void print(const char* what, figures f) {
    std::sort(f.ms.begin(), f.ms.end());
    const auto at = [&](double q) {
        return f.ms.empty() ? 0.0 : f.ms[std::min(f.ms.size() - 1, std::size_t(q * f.ms.size()))];
    };
    std::printf("  %-34s %3zu answered, %2d failed; median %8.1f ms, p95 %8.1f ms, max %8.1f ms\n", what, f.ms.size(),
                f.failed, at(0.5), at(0.95), f.ms.empty() ? 0.0 : f.ms.back());
}

/// The app's traffic: a submission, then status polls on a kept-alive connection,
/// and a few requests on fresh connections. Gives up after a time budget.
void measure(int port, const char* label) {
    figures polls, fresh, submits;
    const auto give_up = steady::now() + std::chrono::seconds(30);
    auto timed = [&](figures& into, auto&& request) {
        const auto start = steady::now();
        const bool ok = request();
        const double ms = std::chrono::duration<double, std::milli>(steady::now() - start).count();
        ok ? into.ms.push_back(ms) : void(++into.failed);
    };
    httplib::Client app("127.0.0.1", port);
    app.set_keep_alive(true);
    app.set_bearer_token_auth(credential);
    app.set_tcp_nodelay(true);  // as the web engine does: a body is never held back for an acknowledgement
    app.set_connection_timeout(3, 0);
    app.set_read_timeout(3, 0);
    std::string id = "rv_unknown";
    for (int k = 0; k < 5 && steady::now() < give_up; ++k)
        timed(submits, [&] {
            const auto res = app.Post("/v1/reviews", paper, "application/json");
            if (res && res->status == 202) id = json::parse(res->body)["id"];
            return res && res->status == 202;
        });
    for (int k = 0; k < 100 && steady::now() < give_up; ++k) {
        timed(polls, [&] {
            const auto res = app.Get("/v1/reviews/" + id);
            return res && res->status == 200;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (int k = 0; k < 10 && steady::now() < give_up; ++k)
        timed(fresh, [&] {
            httplib::Client once("127.0.0.1", port);
            once.set_tcp_nodelay(true);
            once.set_connection_timeout(3, 0);
            once.set_read_timeout(3, 0);
            const auto res = once.Get("/v1/health");
            return res && res->status == 200;
        });
    std::printf("%s\n", label);
    print("submissions (kept alive)", submits);
    print("status polls (kept alive)", polls);
    print("health on a fresh connection", fresh);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string binary = argc > 1 ? argv[1] : REVIEW_SERVICE;
    const std::string data = argc > 2 ? argv[2] : REVIEW_DATA_DIR;
    std::printf("service: %s (answers time out after 3 s)\n", binary.c_str());
    {
        service_process service(binary, data);
        if (service.port <= 0) return std::fprintf(stderr, "the service did not start\n"), 1;
        measure(service.port, "alone");
    }
    {
        service_process service(binary, data);
        if (service.port <= 0) return std::fprintf(stderr, "the service did not start\n"), 1;
        review::testing::hostile_clients hostile(service.port, 64, 64);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let them connect
        measure(service.port, "beside 64 slow and 64 idle connections");
        std::printf("  (the service closed hostile connections %ld times)\n", hostile.closed_by_server());
    }
}
