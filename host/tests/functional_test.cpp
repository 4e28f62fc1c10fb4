// The real window and web engine under a display (Xvfb in CI): start-up with
// the embedded store, persistence of local storage across runs, navigation
// and new-window refusal, the window's size limits, and a file dropped from
// another window reaching the page.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> run_probe(const fs::path& profile, const std::string& args) {
    const std::string command = "HOME='" + profile.string() + "' XDG_CONFIG_HOME='" + (profile / "config").string() +
                                "' XDG_DATA_HOME='" + (profile / "data").string() + "' XDG_CACHE_HOME='" +
                                (profile / "cache").string() + "' '" WINDOW_PROBE "' " + args + " 2>/dev/null";
    std::map<std::string, std::string> seen;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return seen;
    char line[8192];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        const auto eq = text.find('=');
        if (eq != std::string::npos) seen[text.substr(0, eq)] = text.substr(eq + 1);
    }
    pclose(pipe);
    return seen;
}

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
        m_profile = fs::temp_directory_path() / ("duskfern-probe-" + std::to_string(::getpid()));
        fs::remove_all(m_profile);
        fs::create_directories(m_profile);
    }
    void TearDown() override { fs::remove_all(m_profile); }
    fs::path m_profile;
};

TEST_F(RealWindow, ServesTheInterfaceKeepsItsOriginAndStorageAndTakesFileDrops) {
    const fs::path dropped = m_profile / "论文 初稿.docx";
    std::ofstream(dropped, std::ios::binary) << "PK\x03\x04 not really a zip, twenty-nine bytes";
    const auto size = fs::file_size(dropped);

    auto first = run_probe(m_profile, "first '" + dropped.string() + "'");
    ASSERT_EQ(first["done"], "1") << "the probe did not finish";
    EXPECT_NE(first["root_children"], "0");
    EXPECT_EQ(first["title"], "\"inkwren\"");
    EXPECT_EQ(first["origin"], "\"app://main\"");
    EXPECT_EQ(first["start_size"], "1100x580");
    EXPECT_EQ(first["stored"], "\"kept\"");

    // New windows are never created and other origins never loaded.
    EXPECT_EQ(first["open_js"], "\"null\"");
    EXPECT_EQ(first["open_data"], "\"null\"");
    EXPECT_EQ(first["uri_after_navigation"], "app://main/index.html");
    EXPECT_EQ(first["title_after_open"], "\"inkwren\"");
    EXPECT_EQ(first["csp_blocks_inline"], "\"undefined\"");
    EXPECT_EQ(first["secret_unknown_path"], "404");

    EXPECT_EQ(first["size_after_shrink"], "880x520");

    const std::string drops = first["drops"];
    EXPECT_NE(drops.find("\\\"name\\\":\\\"论文 初稿.docx\\\""), std::string::npos) << drops;
    EXPECT_NE(drops.find("\\\"size\\\":" + std::to_string(size)), std::string::npos) << drops;
    EXPECT_NE(drops.find("\\\"read\\\":" + std::to_string(size)), std::string::npos) << drops;
    EXPECT_NE(drops.find("\\\"head\\\":\\\"PK\\\""), std::string::npos) << drops;
    EXPECT_NE(drops.find("\\\"second\\\":404"), std::string::npos) << "a drop address must serve once: " << drops;
    EXPECT_EQ(first["uri_after_drop"], "app://main/index.html");

    // Downloads land in the download folder under a safe name, never overwriting.
    const std::string downloads = first["downloads"];
    EXPECT_NE(downloads.find("inkwren_结论卡_数字时代.png|9;"), std::string::npos) << downloads;
    EXPECT_NE(downloads.find("inkwren_结论卡_数字时代 (1).png|9;"), std::string::npos) << downloads;

    // Nothing is granted before the user answers; other permissions are refused outright.
    EXPECT_EQ(first["notification_permission"], "\"default\"");
    EXPECT_EQ(first["geolocation"], "\"refused:1\"");

    // The user's answer about notifications, kept in the profile, holds on the next start.
    std::ofstream(m_profile / "data" / "duskfern" / "notification-permission") << "granted\n";
    auto again = run_probe(m_profile, "again");
    ASSERT_EQ(again["done"], "1");
    EXPECT_EQ(again["persisted"], "\"kept\"");
    EXPECT_EQ(again["notification_permission"], "\"granted\"");

    // The token lives in the platform's secret store, never in local storage.
    EXPECT_EQ(first["secret_in_storage"], "false");
    if (first["secret_put"] == "503" && !std::getenv("DUSKFERN_REQUIRE_SECRET_STORE"))
        GTEST_SKIP() << "no secret service in this session";
    EXPECT_EQ(first["secret_put"], "204");
    EXPECT_EQ(again["secret_get"], "\"200:tok-密钥-1\"");
    EXPECT_EQ(again["secret_delete"], "204");
    EXPECT_EQ(again["secret_after_delete"], "404");
}

TEST_F(RealWindow, KeepsTheAssetTokenTypedInTheAssetCenterOnlyInTheSecretStore) {
    const std::string port = std::to_string(20000 + ::getpid() % 20000);
    auto first = run_probe(m_profile, "token-first " + port);
    ASSERT_EQ(first["done"], "1") << "the probe did not finish";
    if (first["asset_service"] != "listening") GTEST_SKIP() << "port " << port << " is taken";
    EXPECT_EQ(first["typed"], "\"ok\"");
    EXPECT_EQ(first["stored_address"], "\"http://127.0.0.1:" + port + "\"");
    EXPECT_EQ(first["token_in_storage"], "false");
    EXPECT_NE(first["authorizations"].find("Bearer tok-ui-42;"), std::string::npos) << first["asset_requests"];

    auto again = run_probe(m_profile, "token-again " + port);
    ASSERT_EQ(again["done"], "1");
    EXPECT_EQ(again["token_in_storage"], "false");
    if (again["authorizations"].empty() && !std::getenv("DUSKFERN_REQUIRE_SECRET_STORE"))
        GTEST_SKIP() << "no secret service in this session: the token lived for the first run only";
    // After a restart the token comes back from the secret store and is sent again.
    EXPECT_NE(again["authorizations"].find("Bearer tok-ui-42;"), std::string::npos) << again["asset_requests"];
}

/// The real word-processor documents kept beside the project.
std::optional<fs::path> real_docx(const std::string& name) {
    for (const fs::path dir : {fs::path(PROJECT_ROOT) / ".." / "shared" / "fixtures" / "docx-real",
                               fs::path("/work/shared/fixtures/docx-real")}) {
        if (fs::exists(dir / name)) return dir / name;
    }
    return std::nullopt;
}

TEST_F(RealWindow, RunsTheInterfaceInThisEngineWithARealDropAndALoopbackService) {
    const auto docx = real_docx("word-zh-headings-1-5.docx");
    if (!docx) GTEST_SKIP() << "the real .docx corpus is not beside the project";
    auto tour = run_probe(m_profile, "tour '" + docx->string() + "' '" + m_profile.string() + "'");
    ASSERT_EQ(tour["done"], "1") << "the probe did not finish";

    // A loopback service that allows the app's origin is reachable, preflight included.
    EXPECT_EQ(tour["cross_origin"], "\"200:queued\"");
    EXPECT_EQ(tour["service_saw"], "OPTIONS /v1/reviews/x@app://main;GET /v1/reviews/x@app://main;");

    for (const char* page : {"工作台", "论文库", "评审资产", "设置", "新建评审"})
        EXPECT_EQ(tour[std::string("click:") + page], "\"ok\"") << page;

    // The document dropped on the drop zone is analysed by the page.
    const std::string analysed = tour["after_drop"];
    EXPECT_NE(analysed.find("word-zh-headings-1-5.docx"), std::string::npos) << analysed;
    EXPECT_NE(analysed.find("章"), std::string::npos) << analysed;
    EXPECT_EQ(tour["page_errors"], "[]");

    // Started from the page, the review completes against the loopback review service and opens its paper.
    if (tour["review_service"] == "listening") {
        EXPECT_EQ(tour["start_review"], "\"opened\"");
        const std::string seen = tour["review_service_saw"];
        EXPECT_NE(seen.find("POST /v1/reviews@app://main;"), std::string::npos) << seen;
        EXPECT_NE(seen.find("GET /v1/reviews/r1@app://main;"), std::string::npos) << seen;

        // Its share card lands in the download folder under the card's own name (the engine
        // itself turns the title's "?" into "_").
        const std::string downloads = tour["card_downloads"];
        EXPECT_NE(downloads.find("inkwren_结论卡_{{_comment}}.png|"), std::string::npos) << downloads;
    }
    EXPECT_EQ(tour["uri_after_tour"], "app://main/index.html");
    EXPECT_TRUE(fs::exists(m_profile / "new-review.png"));
}

bool port_answers(int port) {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(sock);
    return connected;
}

/// The review service started as the run command starts it, on its fixed port.
class running_review_service {
public:
    running_review_service() {
        m_pid = ::fork();
        if (m_pid == 0) {
            const int null_fd = ::open("/dev/null", O_WRONLY);
            ::dup2(null_fd, STDOUT_FILENO);
            ::execl(REVIEW_SERVICE, REVIEW_SERVICE, nullptr);
            ::_exit(127);
        }
        // Ready once the port answers; a service that exits at once found the port taken.
        for (int k = 0; k < 100 && !m_ready; ++k) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            m_ready = port_answers(8788);
            if (!m_ready) ::usleep(50 * 1000);
        }
    }
    ~running_review_service() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool ready() const { return m_ready; }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

TEST_F(RealWindow, ReviewsARealDocumentWithTheLocalReviewService) {
    const auto docx = real_docx("word-zh-outline-levels-direct.docx");
    if (!docx) GTEST_SKIP() << "the real .docx corpus is not beside the project";
    running_review_service service;
    if (!service.ready()) GTEST_SKIP() << "port 8788 is taken by another program";
    auto run = run_probe(m_profile, "review '" + docx->string() + "'");
    ASSERT_EQ(run["done"], "1") << "the probe did not finish";
    EXPECT_NE(run["after_drop"].find("word-zh-outline-levels-direct.docx"), std::string::npos) << run["after_drop"];

    // The service's own review, not the local simulation, opens the paper.
    const std::string toasts = run["toast"];
    EXPECT_NE(toasts.find("评审完成："), std::string::npos) << toasts;
    EXPECT_EQ(toasts.find("本地模拟"), std::string::npos) << toasts;

    // Its findings are about this document: the drawer quotes the document's own long sentence.
    EXPECT_NE(run["issues"].find("单句长达"), std::string::npos) << run["issues"];
    EXPECT_NE(run["drawer"].find("本款固态硬盘是一款微型尺寸完全兼容ATA标准IDE接口规范的固态硬盘"), std::string::npos)
        << run["drawer"];
}

}  // namespace

namespace {

std::string command_output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (const auto n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    return out;
}

/// The text of a PDF as a reader would search it: Skia maps some glyphs of the CJK
/// faces to their radical code points (⽂ for 文), which NFKC and a few supplement
/// radicals fold back.
std::string pdf_text(const std::string& quoted_path) {
    return command_output(
        "pdftotext -layout " + quoted_path +
        " - | node -e \"const r={'⻅':'见','⻆':'角','⻉':'贝','⻋':'车','⻓':'长','⻔':'门','⻘':'青',"
        "'⻚':'页','⻛':'风','⻜':'飞','⻝':'食','⻢':'马','⻥':'鱼','⻦':'鸟','⻨':'麦','⻩':'黄','⻬':'齐',"
        "'⻮':'齿','⻰':'龙','⻳':'龟','⻄':'西','⻓':'长'};let t='';process.stdin.on('data',(d)=>t+=d);"
        "process.stdin.on('end',()=>process.stdout.write(t.normalize('NFKC').replace(/[\\u2e80-\\u2eff]/g,"
        "(c)=>r[c]??c)))\"");
}

std::string without_spaces(std::string text) {
    std::erase_if(text, [](unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; });
    return text;
}

TEST_F(RealWindow, PrintsTheCheckReportToANewA4PdfEachTimeWithItsChineseTextEmbedded) {
    const auto seen = run_probe(m_profile, "reports");
    ASSERT_EQ(seen.count("done"), 1u) << "the probe did not finish";
    const std::string name = "inkwren_检测报告_短视频平台算法推荐对新闻";
    const fs::path downloads = m_profile / "Downloads";
    EXPECT_EQ(seen.at("first_pdf"), "\"已保存：" + name + ".pdf（" + downloads.string() + "）\"");
    EXPECT_EQ(seen.at("second_pdf"), "\"已保存：" + name + " (1).pdf（" + downloads.string() + "）\"");
    EXPECT_NE(seen.at("card_facts").find("PDF · "), std::string::npos);
    EXPECT_EQ(seen.at("card_facts").find("尚未生成"), std::string::npos);

    const fs::path first = downloads / (name + ".pdf");
    ASSERT_TRUE(fs::exists(first));
    ASSERT_TRUE(fs::exists(downloads / (name + " (1).pdf")));
    const std::string quoted = "'" + first.string() + "'";
    EXPECT_NE(command_output("pdfinfo " + quoted).find("(A4)"), std::string::npos);
    const std::string text = without_spaces(pdf_text(quoted));
    for (const char* expected : {"短视频平台算法推荐对新闻消费行为的影响研究", "论文检测报告", "第1/"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // The Chinese text reads back, so its glyphs are in the file; and no font is left out of it.
    const std::string fonts = command_output("pdffonts " + quoted);
    EXPECT_NE(fonts.find(" yes "), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find(" no  no "), std::string::npos) << fonts;
}

}  // namespace
