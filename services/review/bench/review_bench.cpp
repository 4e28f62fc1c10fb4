// Prints the review time and peak memory for generated theses of 150,000 and
// 600,000 characters, and the rate of status polls the server answers.
//   review_bench [--data DIR]
#include <httplib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "api.hpp"
#include "engine.hpp"
#include "pack_store.hpp"

namespace {

using json = nlohmann::json;
using steady = std::chrono::steady_clock;

// A thesis in the shape students write: abstract, chapters, sections, prose
// with citations and figure mentions, some long sentences and term variants,
// then the reference list.
json make_thesis(std::size_t target_chars) {
    static const char* prose[] = {
        "本研究以短视频平台的算法推荐机制为对象，考察其对青年群体新闻消费行为的影响[3]。",
        "问卷调查显示，使用时长与新闻信任度之间存在显著的正相关关系，如图 2-1 所示。",
        "在移动互联网高度普及的背景下短视频平台依靠持续优化的个性化分发机制不断争夺用户的注意力并深刻重塑了青年群体接触"
        "与理解公共新闻的日常方式。",
        "已有文献多从技术视角讨论推荐算法的运行逻辑，较少关注用户的主体感知[12]。",
        "表 3-2 列出了各变量的描述性统计结果，样本量为 1,024 人。",
        "信息茧房效应在不同教育程度的用户之间存在差异，这一发现与既有研究基本一致[7,8]。",
        "受访者普遍认为平台推送的内容同质化程度较高,但仍愿意继续使用。",
    };
    json paragraphs = json::array();
    long long i = 0;
    std::size_t chars = 0;
    auto add = [&](const std::string& chapter, const std::string& text) {
        paragraphs.push_back({{"i", i}, {"chapter", chapter}, {"text", text}});
        i += 2;  // the document's empty paragraphs leave gaps
        chars += text.size() / 3;
    };
    add("前置", "短视频平台算法推荐对新闻消费行为的影响研究");
    add("前置", "摘要：本研究基于问卷调查，发现算法推荐显著提升了用户的新闻接触频率，具有一定的理论意义与现实意义。");
    int chapter_no = 0;
    static const char* numerals[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    std::size_t k = 0;
    while (chars < target_chars) {
        const std::string chapter =
            std::string("第") + numerals[chapter_no % 10] + "章 研究内容" + std::to_string(chapter_no + 1);
        add(chapter, chapter);
        for (int section = 1; section <= 4 && chars < target_chars; ++section) {
            add(chapter, std::to_string(chapter_no + 1) + "." + std::to_string(section) + " 研究设计与数据来源");
            for (int p = 0; p < 12 && chars < target_chars; ++p) {
                std::string text;
                for (int s = 0; s < 4; ++s) text += prose[k++ % std::size(prose)];
                add(chapter, text);
            }
        }
        ++chapter_no;
    }
    const std::string refs = "参考文献";
    add(refs, refs);
    for (int n = 1; n <= 150; ++n)
        add(refs, "[" + std::to_string(n) + "] 张三, 李四. 算法推荐与新闻消费研究[J]. 新闻大学, 2021, 12(" +
                      std::to_string(n % 12 + 1) + "): 45-56.");
    return {{"docId", "bench"},
            {"config",
             {{"discipline", "新闻传播学"},
              {"baseline", "t2-master"},
              {"reportFormat", "GB/T 7714-2015"},
              {"language", "zh"},
              {"target", "硕士"}}},
            {"assets", {{{"id", "review-xw"}, {"version", "2.5.0"}}, {{"id", "t2-master"}, {"version", "1.0.0"}}}},
            {"paragraphs", paragraphs},
            {"stats", {{"words", chars}, {"chapters", chapter_no}, {"references", 150}}}};
}

double ms_since(steady::time_point start) {
    return std::chrono::duration<double, std::milli>(steady::now() - start).count();
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One review the way the service runs it: read the body, build the document,
// run the rules, write the result.
std::string review_once(const std::string& body, const review::asset_library& assets, std::size_t* issues) {
    auto s = review::parse_submission(body);
    const auto doc = review::build_document(std::move(s->paragraphs));
    review::review_input input{&doc,
                               assets.find_pack("review-xw", "2.5.0"),
                               assets.find_baseline("t2-master", "1.0.0"),
                               {"新闻传播学", "硕士", "GB/T 7714-2015", "zh", "2026-12-16"}};
    const auto result = review::run_review(input);
    if (issues) *issues = result["issues"].size();
    return result.dump();
}

void measure_review(std::size_t chars, const std::string& data_dir) {
    // Each size runs in a child of its own so its peak memory is its own.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child != 0) {
        int status = 0;
        waitpid(child, &status, 0);
        return;
    }
    const auto assets = review::load_assets(data_dir);
    const std::string body = make_thesis(chars).dump();
    const long before = peak_rss_kib();
    std::vector<double> times;
    std::size_t issues = 0, result_bytes = 0;
    for (int run = 0; run < 7; ++run) {
        const auto start = steady::now();
        result_bytes = review_once(body, assets, &issues).size();
        times.push_back(ms_since(start));
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "review %7zu chars (%5.1f MiB body): median %7.1f ms, min %7.1f ms; %zu issues listed, result %zu KiB; "
        "peak RSS %ld MiB (%ld MiB before the first review)\n",
        chars, body.size() / 1048576.0, times[times.size() / 2], times.front(), issues, result_bytes / 1024,
        peak_rss_kib() / 1024, before / 1024);
    std::fflush(stdout);
    _exit(0);
}

void measure_polls(const std::string& data_dir) {
    // The shipped packs alone, as a fresh install answers.
    review::pack_store store(review::read_shipped_assets(data_dir), {});
    review::job_store jobs([] { return steady::now(); });
    const auto accepted = jobs.create("bench", *review::parse_submission(make_thesis(150000).dump()), 0);
    review::run_job(*jobs.next_job(), *store.current(), jobs, "2026-12-16");
    const auto status_bytes = jobs.status_json(accepted->id)->size();

    httplib::Server server;
    server.set_tcp_nodelay(true);  // as the service does
    const int port = server.bind_to_any_port("127.0.0.1");
    const review::review_api api(jobs, store, port);
    server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        review::http_request r{req.method, req.path, {}, {}};
        const auto answer = api.handle(r);
        res.status = answer.status;
        res.set_content(answer.body, "application/json");
    });
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    for (const bool done_job : {false, true}) {
        std::string path = "/v1/reviews/" + (done_job ? accepted->id : std::string("rv_unknown"));
        std::atomic<long> answered{0};
        const auto stop_at = steady::now() + std::chrono::seconds(2);
        std::vector<std::thread> pollers;
        for (int t = 0; t < 2; ++t)
            pollers.emplace_back([&] {
                httplib::Client client("127.0.0.1", port);
                client.set_keep_alive(true);
                client.set_tcp_nodelay(true);
                while (steady::now() < stop_at)
                    if (client.Get(path)) ++answered;
            });
        for (auto& p : pollers) p.join();
        std::printf(
            "status polls, 2 clients, keep-alive, %s: %ld requests/s\n",
            done_job
                ? ("finished 150,000-character review, " + std::to_string(status_bytes / 1024) + " KiB answer").c_str()
                : "unknown id (404)",
            answered.load() / 2);
    }
    server.stop();
    serving.join();
}

}  // namespace

int main(int argc, char** argv) {
    std::string data_dir = REVIEW_DATA_DIR;
    if (argc == 3 && std::string(argv[1]) == "--data") data_dir = argv[2];
    std::printf("baseline peak RSS of this process: %ld MiB\n", peak_rss_kib() / 1024);
    measure_review(150000, data_dir);
    measure_review(600000, data_dir);
    measure_polls(data_dir);
}
