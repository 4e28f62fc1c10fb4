// The real window and web engine under a display (Xvfb in CI): start-up with
// the embedded store, persistence of local storage across runs, navigation
// and new-window refusal, the window's size limits, and a file dropped from
// another window reaching the page; the app's own review service started,
// used and stopped with the window, files opened with the app, and an
// installed copy doing the same from its prefix.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "docx_writer.hpp"

namespace {

namespace fs = std::filesystem;

/// What window_probe hands its page for the service on 8788 when it runs without the app's session.
constexpr const char* probe_credential = "probe-review-credential-0123456789abcdef";

/// Records a running service in a user's runtime directory as the app does (folder 0700, file 0600).
void record_service(const fs::path& runtime, int port, pid_t pid, const std::string& credential) {
    const fs::path dir = runtime / "duskfern";
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all);
    const fs::path file = dir / "review-service.json";
    std::ofstream(file) << nlohmann::json{{"port", port}, {"pid", pid}, {"token", credential}}.dump();
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
}

std::map<std::string, std::string> run_probe(const fs::path& profile, const std::string& args,
                                             const fs::path& probe = WINDOW_PROBE) {
    // Each profile is a user of its own: its own runtime directory, where the app records its service.
    const std::string command = "HOME='" + profile.string() + "' XDG_RUNTIME_DIR='" + (profile / "runtime").string() +
                                "' XDG_CONFIG_HOME='" + (profile / "config").string() + "' XDG_DATA_HOME='" +
                                (profile / "data").string() + "' XDG_CACHE_HOME='" + (profile / "cache").string() +
                                "' '" + probe.string() + "' " + args + " 2>/dev/null";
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
        fs::create_directories(m_profile / "runtime");
        fs::permissions(m_profile / "runtime", fs::perms::owner_all);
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

TEST_F(RealWindow, OpensInTheHighContrastThemeUnderAHighContrastDesktopWithoutStoringAChoice) {
    ::setenv("GTK_THEME", "HighContrast", 1);
    auto high = run_probe(m_profile, "look");
    ::unsetenv("GTK_THEME");
    ASSERT_EQ(high["done"], "1") << "the probe did not finish";
    EXPECT_EQ(high["theme"], "\"contrast\"");
    EXPECT_EQ(high["stored_theme"], "\"none\"") << "the desktop's wish must not become the user's choice";

    // The same profile on an ordinary desktop follows it again.
    auto plain = run_probe(m_profile, "look");
    ASSERT_EQ(plain["done"], "1");
    EXPECT_EQ(plain["theme"], "\"paper\"");
    EXPECT_EQ(plain["stored_theme"], "\"none\"");
}

TEST_F(RealWindow, RefusesTheBridgeToOtherOriginsOpensOneWindowPerClickAndNeverLoadsAnObjectUrl) {
    auto run = run_probe(m_profile, "guard");
    ASSERT_EQ(run["done"], "1") << "the probe did not finish";

    // One click whose handler calls window.open twenty times opens one window; script alone opens none.
    EXPECT_EQ(run["opens_after_click"], "1");
    EXPECT_EQ(run["opens_after_script"], "1");

    // An object URL the page made never replaces the interface as a document.
    EXPECT_EQ(run["uri_after_blob"], "app://main/index.html");
    EXPECT_EQ(run["title_after_blob"], "\"inkwren\"");

    // The app's own bridge requests are answered.
    EXPECT_NE(run["own_get"], "403");
    if (run["own_put"] == "503" && !std::getenv("DUSKFERN_REQUIRE_SECRET_STORE"))
        GTEST_SKIP() << "no secret service in this session";
    EXPECT_EQ(run["own_put"], "204");
    // A page of another origin in the same web context neither replaced nor deleted the token.
    // (The engine's preflight stops these requests before the host's own origin check; the
    // check itself is covered by the policy tests.)
    EXPECT_EQ(run["after_foreign"], "\"200:tok-own\"");
}

/// The real word-processor documents kept in the repository with their provenance.
std::optional<fs::path> real_docx(const std::string& name) {
    const fs::path file = fs::path(PROJECT_ROOT) / "fixtures" / "docx-real" / name;
    if (fs::exists(file)) return file;
    return std::nullopt;
}

TEST_F(RealWindow, RunsTheInterfaceInThisEngineWithARealDropAndALoopbackService) {
    const auto docx = real_docx("word-zh-headings-1-5.docx");
    if (!docx) GTEST_SKIP() << "the real .docx corpus is not beside the project";
    auto tour = run_probe(m_profile, "tour '" + docx->string() + "' '" + m_profile.string() + "'");
    ASSERT_EQ(tour["done"], "1") << "the probe did not finish";

    // The page sent the review service the credential the host handed it.
    if (tour["review_service"] == "listening")
        EXPECT_NE(tour["review_service_authorizations"].find("Bearer " + std::string(probe_credential) + ";"),
                  std::string::npos)
            << tour["review_service_authorizations"];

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

/// The review service on its fixed port with a credential handed on its standard input, as the
/// app starts it: by default the one the probe hands its page when it runs without the app's session.
class running_review_service {
public:
    explicit running_review_service(const std::string& credential = probe_credential) {
        int input[2];
        if (::pipe(input) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const int null_fd = ::open("/dev/null", O_WRONLY);
            ::dup2(null_fd, STDOUT_FILENO);
            ::dup2(input[0], STDIN_FILENO);
            ::close(input[1]);
            ::execl(REVIEW_SERVICE, REVIEW_SERVICE, "--token-stdin", nullptr);
            ::_exit(127);
        }
        ::close(input[0]);
        const std::string line = credential + "\n";
        if (::write(input[1], line.data(), line.size()) < 0) m_pid = -1;
        ::close(input[1]);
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
    pid_t pid() const { return m_pid; }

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

/// Whether the process is gone (reaped, or never ours to reap and no longer there).
bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

/// The pids in "pid:executable;" lists the probe reports.
std::vector<std::pair<pid_t, std::string>> listed_services(const std::string& list) {
    std::vector<std::pair<pid_t, std::string>> out;
    std::size_t at = 0;
    while (at < list.size()) {
        const auto colon = list.find(':', at);
        const auto end = list.find(';', at);
        if (colon == std::string::npos || end == std::string::npos) break;
        out.emplace_back(std::stoi(list.substr(at, colon - at)), list.substr(colon + 1, end - colon - 1));
        at = end + 1;
    }
    return out;
}

/// Checks one run of the "opened" scenario: the file named at start is analysed on the new-review
/// page, the review service reviews it (its findings quote the document), and a second start of
/// the app hands its file to the running window.
void expect_opened_and_reviewed(std::map<std::string, std::string>& run) {
    ASSERT_EQ(run["done"], "1") << "the probe did not finish";
    EXPECT_NE(run["after_open"].find("新建评审|"), std::string::npos) << run["after_open"];
    EXPECT_NE(run["after_open"].find("word-zh-outline-levels-direct.docx"), std::string::npos) << run["after_open"];
    EXPECT_NE(run["health"], "\"none\"") << "the review service never answered";
    const std::string toasts = run["toast"];
    EXPECT_NE(toasts.find("评审完成："), std::string::npos) << toasts;
    EXPECT_EQ(toasts.find("模拟"), std::string::npos) << toasts;
    EXPECT_NE(run["drawer"].find("本款固态硬盘是一款微型尺寸完全兼容ATA标准IDE接口规范的固态硬盘"), std::string::npos)
        << run["drawer"];
    EXPECT_EQ(run["second_start"], "0") << "the second start must hand its file over and end";
    EXPECT_NE(run["after_second"].find("新建评审|"), std::string::npos) << run["after_second"];
    EXPECT_NE(run["after_second"].find("word-zh-headings-1-5.docx"), std::string::npos) << run["after_second"];
}

TEST_F(RealWindow, StartsItsOwnReviewServiceOpensTheFileItWasGivenAndStopsTheServiceWithTheWindow) {
    const auto docx = real_docx("word-zh-outline-levels-direct.docx");
    const auto second = real_docx("word-zh-headings-1-5.docx");
    if (!docx || !second) GTEST_SKIP() << "the real .docx corpus is not beside the project";
    if (port_answers(8788)) GTEST_SKIP() << "port 8788 is taken by another program";
    auto run = run_probe(m_profile, "opened '" + docx->string() + "' '" + second->string() + "' '" DUSKFERN_APP "'");
    expect_opened_and_reviewed(run);

    const auto started = listed_services(run["own_services"]);
    ASSERT_EQ(started.size(), 1u) << run["own_services"];
    EXPECT_EQ(fs::path(started[0].second), fs::path(REVIEW_SERVICE)) << "the build tree's service";
    // Its service answers only its own page: another process without the credential is refused.
    EXPECT_EQ(run["health_without_credential"], "\"401,401@http://127.0.0.1:8788\"");
    // Recorded for the user alone while it ran, and the record gone with it.
    EXPECT_EQ(run["record_dir_mode"], "700");
    EXPECT_EQ(run["record_file_mode"], "600");
    EXPECT_EQ(run["record_port"], "8788");
    EXPECT_FALSE(fs::exists(m_profile / "runtime" / "duskfern" / "review-service.json"));
    EXPECT_EQ(run["own_services_at_end"], run["own_services"]) << "one service for the whole run";
    EXPECT_TRUE(process_gone(started[0].first)) << "the service outlived the window";
    EXPECT_FALSE(port_answers(8788));
}

TEST_F(RealWindow, UsesTheUsersOwnReviewServiceAlreadyRunningOnceItProvesItAndLeavesItRunning) {
    const auto docx = real_docx("word-zh-outline-levels-direct.docx");
    const auto second = real_docx("word-zh-headings-1-5.docx");
    if (!docx || !second) GTEST_SKIP() << "the real .docx corpus is not beside the project";
    // Started by an earlier start of the app for this user, and recorded in the user's runtime directory.
    const std::string credential = "credential-of-this-user-0123456789abcdef";
    running_review_service service(credential);
    if (!service.ready()) GTEST_SKIP() << "port 8788 is taken by another program";
    record_service(m_profile / "runtime", 8788, service.pid(), credential);
    auto run = run_probe(m_profile, "opened '" + docx->string() + "' '" + second->string() + "' '" DUSKFERN_APP "'");
    expect_opened_and_reviewed(run);
    EXPECT_EQ(run["own_services"], "") << "a second service was started";
    EXPECT_TRUE(port_answers(8788)) << "the running service was stopped";
    EXPECT_TRUE(fs::exists(m_profile / "runtime" / "duskfern" / "review-service.json"))
        << "the record of a service the app did not start is left to its starter";
}

TEST_F(RealWindow, NeverUsesAReviewServiceThatCannotProveItIsTheUsersAndReviewsWithItsOwn) {
    const auto docx = real_docx("word-zh-outline-levels-direct.docx");
    const auto second = real_docx("word-zh-headings-1-5.docx");
    if (!docx || !second) GTEST_SKIP() << "the real .docx corpus is not beside the project";
    // Another user's service holds the fixed port; this user's record names that port, as after this
    // user's own service ended and the other user's took the port.
    running_review_service foreign("credential-of-another-user-0123456789abc");
    if (!foreign.ready()) GTEST_SKIP() << "port 8788 is taken by another program";
    record_service(m_profile / "runtime", 8788, 1, "credential-of-this-user-0123456789abcdef");
    auto run = run_probe(m_profile, "opened '" + docx->string() + "' '" + second->string() + "' '" DUSKFERN_APP "'");
    expect_opened_and_reviewed(run);
    const auto started = listed_services(run["own_services"]);
    ASSERT_EQ(started.size(), 1u) << "the app reviews with its own service: " << run["own_services"];
    // Its own listens on another port, refuses requests without its credential, and is recorded there.
    const std::string without = run["health_without_credential"];
    EXPECT_TRUE(without.starts_with("\"401,401@http://127.0.0.1:")) << without;
    EXPECT_EQ(without.find("127.0.0.1:8788"), std::string::npos) << without;
    EXPECT_NE(run["record_port"], "8788");
    EXPECT_EQ(run["record_file_mode"], "600");
    EXPECT_TRUE(process_gone(started[0].first));
    EXPECT_TRUE(port_answers(8788)) << "the other user's service is left alone";
}

TEST_F(RealWindow, SaysOnceThatTheReviewServiceCannotStartAfterTryingItTwice) {
    if (port_answers(8788)) GTEST_SKIP() << "port 8788 is taken by another program";
    // A service that fails at once, as one with broken rule packs does, counting its starts.
    const fs::path broken = m_profile / "broken-review";
    const fs::path starts = m_profile / "starts";
    std::ofstream(broken) << "#!/bin/sh\necho started >> '" << starts.string()
                          << "'\necho 'duskfern-review: 评审资产无法加载：rules/x.json' >&2\nexit 1\n";
    fs::permissions(broken, fs::perms::owner_all);
    ::setenv("DUSKFERN_REVIEW_SERVICE", broken.c_str(), 1);
    auto run = run_probe(m_profile, "unavailable");
    ::unsetenv("DUSKFERN_REVIEW_SERVICE");
    ASSERT_EQ(run["done"], "1") << "the probe did not finish";

    std::ifstream counted(starts);
    int lines = 0;
    for (std::string line; std::getline(counted, line);) ++lines;
    EXPECT_EQ(lines, 2) << "started, then started again once";
    const std::string toasts = run["toasts"];
    const std::string told = "本机评审服务未能启动（评审资产无法加载：rules/x.json），评审将只有模拟结果";
    const auto first = toasts.find(told);
    EXPECT_NE(first, std::string::npos) << toasts;
    EXPECT_EQ(toasts.find(told, first + 1), std::string::npos) << "said more than once: " << toasts;
}

/// Runs a command line through the shell, answering its exit status.
int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

TEST_F(RealWindow, KeepsNoticeOfAReviewServiceStoppedTwiceUntilItsRetryStartsItAgain) {
    if (port_answers(8788)) GTEST_SKIP() << "port 8788 is taken by another program";
    auto run = run_probe(m_profile, "stopped-twice");
    ASSERT_EQ(run["done"], "1") << "the probe did not finish";
    // The service ran: it stopped, it did not fail to start, and the text names no exit status 0.
    const std::string told = "\"本机评审服务已停止（进程被外部停止），评审将只有模拟结果\"";
    EXPECT_EQ(run["notice"], told);
    EXPECT_EQ(run["notice_on_new"], told) << "the new-review page shows it as well";
    EXPECT_EQ(run["after_retry"], "\"0\"") << "the notice stays until the service answers again";
    EXPECT_NE(run["toasts"].find("本机评审服务已恢复"), std::string::npos) << run["toasts"];
    EXPECT_EQ(run["toasts"].find("未能启动"), std::string::npos) << run["toasts"];
    EXPECT_EQ(listed_services(run["own_services_after_retry"]).size(), 1u) << run["own_services_after_retry"];
}

TEST_F(RealWindow, AnInstalledAppFindsTheInstalledServiceAndData) {
    const auto docx = real_docx("word-zh-outline-levels-direct.docx");
    const auto second = real_docx("word-zh-headings-1-5.docx");
    if (!docx || !second) GTEST_SKIP() << "the real .docx corpus is not beside the project";
    if (port_answers(8788)) GTEST_SKIP() << "port 8788 is taken by another program";
    const fs::path prefix = m_profile / "prefix";
    ASSERT_EQ(shell("cmake --install '" BUILD_ROOT "' --prefix '" + prefix.string() + "'"), 0);
    const fs::path app = prefix / "bin" / "inkwren";
    const fs::path installed_service = prefix / "bin" / "duskfern-review";
    ASSERT_TRUE(fs::exists(app));
    ASSERT_TRUE(fs::exists(installed_service));
    ASSERT_TRUE(fs::exists(prefix / "share" / "applications" / "org.duskfern.inkwren.desktop"));

    // The installed program itself: it starts the installed service, whose rule packs answer, and a
    // termination request closes its window and stops the service.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null_fd = ::open("/dev/null", O_WRONLY);
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
        ::setenv("HOME", m_profile.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (m_profile / "runtime").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_profile / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (m_profile / "cache").c_str(), 1);
        ::execl(app.c_str(), app.c_str(), nullptr);
        ::_exit(127);
    }
    pid_t service_pid = -1;
    for (int k = 0; k < 200 && service_pid < 0; ++k) {
        ::usleep(50 * 1000);
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::error_code ec;
            if (fs::read_symlink(entry.path() / "exe", ec) != installed_service) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            std::istringstream rest(line.substr(line.rfind(')') + 2));
            char state;
            int ppid;
            rest >> state >> ppid;
            if (ppid == pid) service_pid = std::stoi(entry.path().filename());
        }
    }
    bool answered = false;
    for (int k = 0; k < 100 && !answered; ++k) {
        answered = port_answers(8788);
        if (!answered) ::usleep(50 * 1000);
    }
    EXPECT_GT(service_pid, 0) << "the installed app did not start the installed service";
    EXPECT_TRUE(answered);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (service_pid > 0) EXPECT_TRUE(process_gone(service_pid)) << "the service outlived the app";
    EXPECT_FALSE(port_answers(8788));

    // The whole path from there: the same program as the probe, placed where the app is installed,
    // opens its file, reviews it with the installed service, and the installed app hands over a second.
    fs::copy_file(WINDOW_PROBE, prefix / "bin" / "window_probe");
    auto run = run_probe(m_profile, "opened '" + docx->string() + "' '" + second->string() + "' '" + app.string() + "'",
                         prefix / "bin" / "window_probe");
    expect_opened_and_reviewed(run);
    const auto started = listed_services(run["own_services"]);
    ASSERT_EQ(started.size(), 1u) << run["own_services"];
    EXPECT_EQ(fs::path(started[0].second), installed_service);
    EXPECT_TRUE(process_gone(started[0].first));
}

TEST_F(RealWindow, KeepsTheUsersWorkAcrossRestartsUntilTheDataIsCleared) {
    const auto docx = real_docx("word-zh-outline-levels-direct.docx");
    if (!docx) GTEST_SKIP() << "the real .docx corpus is not beside the project";
    // Started here unless a review service already answers (the app may start its own).
    running_review_service service;
    if (!service.ready() && !port_answers(8788)) GTEST_SKIP() << "no review service could be started";
    auto first = run_probe(m_profile, "keep-first '" + docx->string() + "'");
    ASSERT_EQ(first["done"], "1") << "the probe did not finish";
    EXPECT_NE(first["toast"].find("评审完成："), std::string::npos) << first["toast"];
    EXPECT_NE(first["renamed"].find("固态硬盘说明（改名）"), std::string::npos) << first["renamed"];

    auto again = run_probe(m_profile, "keep-again");
    ASSERT_EQ(again["done"], "1") << "the probe did not finish";
    EXPECT_NE(again["titles"].find("固态硬盘说明（改名）"), std::string::npos) << again["titles"];
    // The provenance the version was stored with comes back with it; a service review never reads as simulated.
    EXPECT_EQ(again["provenance"].find("模拟结果"), std::string::npos) << again["provenance"];
    EXPECT_NE(again["provenance"].find("评审服务"), std::string::npos) << again["provenance"];
    EXPECT_NE(again["fixed"].find("单句长达"), std::string::npos) << again["fixed"];
    EXPECT_NE(again["cleared"].find("已删除 5 篇论文"), std::string::npos) << again["cleared"];

    auto cleared = run_probe(m_profile, "keep-cleared");
    ASSERT_EQ(cleared["done"], "1") << "the probe did not finish";
    EXPECT_EQ(cleared["titles"].find("固态硬盘说明"), std::string::npos) << cleared["titles"];
    if (first["token_put"] == "503" && !std::getenv("DUSKFERN_REQUIRE_SECRET_STORE"))
        GTEST_SKIP() << "no secret service in this session";
    EXPECT_EQ(first["token_put"], "204");
    EXPECT_NE(again["cleared"].find("已从系统密钥库删除资产服务令牌"), std::string::npos) << again["cleared"];
    EXPECT_EQ(cleared["token_get"], "404");
}

}  // namespace

TEST_F(RealWindow, AnalysesDocumentsInAWorkerWithoutStallingThePage) {
    auto run = run_probe(m_profile, "analysis");
    ASSERT_EQ(run["done"], "1") << "the probe did not finish";
    EXPECT_EQ(run["harness"], "\"ready\"");
    // The interface script runs as the worker and answers.
    EXPECT_NE(run["old_format"].find("这是旧版 .doc 格式"), std::string::npos) << run["old_format"];
    // 60 MiB of plain paragraphs: one message, refused at the paragraph limit, the page drawing on.
    const auto& bomb = run["paragraphs_60mib"];
    EXPECT_NE(bomb.find("文档内容过多"), std::string::npos) << bomb;
    EXPECT_NE(run["wrong_crc"].find("文件无法解包：压缩包已损坏"), std::string::npos) << run["wrong_crc"];
    std::printf("analysis worker: 60 MiB paragraphs %s; wrong CRC %s\n", bomb.c_str(), run["wrong_crc"].c_str());
}

TEST_F(RealWindow, RefusesADocumentWithAControlCharacterDroppedOnThePageWithOneMessage) {
    // The engine's own XML parser refused such a part; the streaming reader in this engine must too.
    const auto file = m_profile / "控制字符.docx";
    docx_writer::write(file, {{"第一章 绪论", "Heading1"}, {"正文\x01", ""}});
    auto run = run_probe(m_profile, "drop-file '" + file.string() + "'");
    ASSERT_EQ(run["done"], "1") << "the probe did not finish";
    const auto& drop = run["drop"];
    EXPECT_NE(drop.find("\"outcome\":\"settled\""), std::string::npos) << drop;
    EXPECT_NE(drop.find("\"alerts\":1"), std::string::npos) << drop;
    EXPECT_NE(drop.find("文档结构损坏，Word 也无法正常打开，请重新导出"), std::string::npos) << drop;
    std::printf("control character dropped on the page: %s\n", drop.c_str());
}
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

std::string without_spaces(std::string text) {
    std::erase_if(text, [](unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; });
    return text;
}

/// The CJK radicals and strokes (U+2E80–U+2FDF, U+31C0–U+31EF) in UTF-8 text: a reader who
/// copies one of them from a report has copied the wrong character.
std::string radicals_in(const std::string& text) {
    std::string found;
    for (std::size_t k = 0; k + 2 < text.size(); ++k) {
        const auto b0 = static_cast<unsigned char>(text[k]), b1 = static_cast<unsigned char>(text[k + 1]);
        if ((b0 & 0xF0) != 0xE0) continue;
        const unsigned cp =
            ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (static_cast<unsigned char>(text[k + 2]) & 0x3Fu);
        if ((cp >= 0x2E80 && cp <= 0x2FDF) || (cp >= 0x31C0 && cp <= 0x31EF)) found += text.substr(k, 3);
    }
    return found;
}

/// What a made report must be: A4, titled after the paper and the report, every page with
/// content and the footer "第 p / N 页" with N the file's page count (which the card shows
/// too), and its text read back as the characters the page shows.
void expect_report_pdf(const fs::path& file, const std::string& title, const std::string& card,
                       std::initializer_list<const char*> expected_text) {
    SCOPED_TRACE(file.filename().string());
    ASSERT_TRUE(fs::exists(file));
    const std::string quoted = "'" + file.string() + "'";
    const std::string info = command_output("pdfinfo " + quoted);
    EXPECT_NE(info.find("(A4)"), std::string::npos);
    EXPECT_NE(info.find(title), std::string::npos) << "the PDF's title is the report's: " << info;
    const auto pages_at = info.find("Pages:");
    ASSERT_NE(pages_at, std::string::npos) << info;
    const int pages = std::stoi(info.substr(pages_at + 6));
    EXPECT_NE(card.find("PDF · " + std::to_string(pages) + " 页"), std::string::npos) << card;
    for (int page = 1; page <= pages; ++page) {
        const std::string one = without_spaces(command_output("pdftotext -enc UTF-8 -f " + std::to_string(page) +
                                                              " -l " + std::to_string(page) + " " + quoted + " -"));
        EXPECT_NE(one.find("第" + std::to_string(page) + "/" + std::to_string(pages) + "页"), std::string::npos)
            << "page " << page << " of " << pages << ": " << one.substr(0, 200);
    }
    const std::string text = command_output("pdftotext -enc UTF-8 " + quoted + " -");
    EXPECT_EQ(radicals_in(text), "") << "radicals where the page shows ideographs";
    const std::string squeezed = without_spaces(text);
    for (const char* expected : expected_text) EXPECT_NE(squeezed.find(expected), std::string::npos) << expected;
    // The Chinese text reads back, so its glyphs are in the file; and no font is left out of it.
    const std::string fonts = command_output("pdffonts " + quoted);
    EXPECT_NE(fonts.find(" yes "), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find(" no  no "), std::string::npos) << fonts;
}

TEST_F(RealWindow, PrintsBothReportsToNewA4PdfsWhoseTextCopiesAsThePageShowsIt) {
    const auto seen = run_probe(m_profile, "reports");
    ASSERT_EQ(seen.count("done"), 1u) << "the probe did not finish";
    // The whole title names the file.
    const std::string paper = "短视频平台算法推荐对新闻消费行为的影响研究";
    const std::string name = "inkwren_检测报告_" + paper;
    const fs::path downloads = m_profile / "Downloads";
    EXPECT_EQ(seen.at("first_pdf"), "\"已保存：" + name + ".pdf（" + downloads.string() + "）\"");
    EXPECT_EQ(seen.at("second_pdf"), "\"已保存：" + name + " (1).pdf（" + downloads.string() + "）\"");
    EXPECT_EQ(seen.at("card_facts").find("尚未生成"), std::string::npos);
    ASSERT_TRUE(fs::exists(downloads / (name + " (1).pdf")));
    expect_report_pdf(downloads / (name + ".pdf"), paper + " · 检测报告", seen.at("card_facts"),
                      {paper.c_str(), "论文检测报告", "问题", "文献", "第1/"});

    const std::string polish = "inkwren_润色报告_" + paper;
    EXPECT_EQ(seen.at("polish_pdf"), "\"已保存：" + polish + ".pdf（" + downloads.string() + "）\"");
    expect_report_pdf(downloads / (polish + ".pdf"), paper + " · 润色报告", seen.at("polish_facts"),
                      {paper.c_str(), "结构及润色报告", "第1/"});
}

TEST_F(RealWindow, ReviewsTheRevisedDocumentDroppedOnItsPaperAndKeepsTheComparisonAcrossRestarts) {
    running_review_service service;
    if (!service.ready() && !port_answers(8788)) GTEST_SKIP() << "no review service could be started";
    // Two sentences over the length limit; the revision rewords the first (keeping the fault),
    // splits the second and adds a third in a new chapter.
    const std::string intro_long =
        "在社交媒体已经深度嵌入日常生活的当下，青年群体通过微博、微信和短视频平台获取公共事务信息并参与线上讨论的频率显"
        "著"
        "提高，这一变化正在改变传统意义上公共参与的形式、渠道与边界。";
    const std::string intro_edited =
        "在社交媒体已经全面嵌入日常生活的今天，青年群体通过微博、微信以及各类短视频平台获取公共事务信息并参与线上讨论的"
        "频"
        "率显著提高，这一变化正在改变传统公共参与的形式、渠道与边界。";
    const std::vector<docx_writer::paragraph> draft{
        {"复审样稿：社交媒体使用与青年公共参与研究", "Title"},
        {"第一章 绪论", "Heading1"},
        {intro_long, ""},
        {"第二章 研究发现", "Heading1"},
        {"问卷数据显示，每天使用社交媒体超过三小时的受访者在过去一年中参与线上请愿、转发公共议题讨论以及在评论区表达政"
         "策"
         "意见的比例均明显高于使用时长较短的受访者，且这种差异在控制了年龄和受教育程度之后依然显著。",
         ""},
    };
    auto revised = draft;
    revised[2].first = intro_edited;
    revised[4].first =
        "问卷数据显示，每天使用社交媒体超过三小时的受访者参与线上公共讨论的比例更高。控制年龄和受教育程度之后，这种"
        "差异依然显著。";
    revised.push_back({"第三章 结论", "Heading1"});
    revised.push_back(
        {"未来研究可以进一步引入追踪调查与平台行为数据相结合的混合研究设计，从而更加细致地考察社交媒体使用、政治效"
         "能感与青年公共参与之间可能存在的双向因果关系及其随时间变化的动态过程。",
         ""});
    docx_writer::write(m_profile / "复审样稿.docx", draft);
    docx_writer::write(m_profile / "复审样稿-修改稿.docx", revised);

    auto first = run_probe(m_profile, "revise '" + (m_profile / "复审样稿.docx").string() + "' '" +
                                          (m_profile / "复审样稿-修改稿.docx").string() + "'");
    ASSERT_EQ(first["done"], "1") << "the probe did not finish";
    EXPECT_NE(first["reviewed"].find("评审完成："), std::string::npos) << first["reviewed"];
    EXPECT_EQ(first["reviewed"].find("本地模拟"), std::string::npos) << first["reviewed"];
    EXPECT_NE(first["revised"].find("复审完成："), std::string::npos) << first["revised"];
    for (const auto& run : {first, run_probe(m_profile, "revise-again")}) {
        ASSERT_EQ(run.at("done"), "1") << "the probe did not finish";
        const std::string latest = run.at("latest_version");
        EXPECT_NE(latest.find("v2"), std::string::npos) << latest;
        EXPECT_NE(latest.find("复审"), std::string::npos) << latest;
        EXPECT_NE(latest.find("本轮解决 1 条"), std::string::npos) << latest;
        EXPECT_NE(latest.find("新增 1 条"), std::string::npos) << latest;
        EXPECT_NE(latest.find("评审服务"), std::string::npos) << latest;
        const std::string comparison = run.at("comparison");
        EXPECT_NE(comparison.find("已解决 1 条"), std::string::npos) << comparison;
        EXPECT_NE(comparison.find("新增 1 条"), std::string::npos) << comparison;
        EXPECT_NE(comparison.find(intro_edited), std::string::npos) << "the edited sentence remains: " << comparison;
    }
    if (HasFailure())
        for (const auto& [key, value] : first)
            std::fprintf(stderr, "%s=%s\n", key.c_str(), value.substr(0, 300).c_str());
}

/// An asset service of its own serving a folder that publishes the shipped 新闻传播学 term list at
/// 3.3.0, which also knows that 拟态环境 is written 模拟环境.
class published_folder {
public:
    published_folder() : m_root(fs::temp_directory_path() / ("duskfern-site-" + std::to_string(::getpid()))) {
        fs::remove_all(m_root);
        fs::create_directories(m_root / "packs" / "kb-xw");
        std::ofstream(m_root / "client.json") << R"({"latest":"0.7.0","minSupported":"0.7.0","notes":"","url":""})";
        std::ifstream in(PROJECT_ROOT "/services/review/data/assets/packs/kb-xw/3.2.4.json");
        auto pack = nlohmann::json::parse(in);
        pack["version"] = "3.3.0";
        pack["files"]["disciplines/xinwen-chuanboxue.json"]["termGroups"].push_back(
            {{"forms", {"拟态环境", "模拟环境"}}});
        std::ofstream(m_root / "packs" / "kb-xw" / "3.3.0.json") << pack.dump();
        if (std::system(("'" REVIEW_SERVICE "' --index '" + m_root.string() + "' >/dev/null").c_str()) != 0) return;
        int out[2];
        if (::pipe(out) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::execl(REVIEW_SERVICE, REVIEW_SERVICE, "--serve-assets", m_root.c_str(), "--port", "0", nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* stream = ::fdopen(out[0], "r");
        char line[256] = {};
        if (std::fgets(line, sizeof line, stream)) {
            const std::string text = line;
            const auto at = text.find("http://");
            if (at != std::string::npos) url = text.substr(at, text.find_last_not_of("\r\n") + 1 - at);
        }
        std::fclose(stream);
    }
    ~published_folder() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        fs::remove_all(m_root);
    }
    std::string url;

private:
    fs::path m_root;
    pid_t m_pid = -1;
};

/// The term-variant quotes a review reported: the part of the probe's answer before "#", unquoted.
std::string before_hash(const std::string& text) {
    const auto start = text.starts_with('"') ? 1u : 0u;
    return text.substr(start, text.find('#') - start);
}

TEST_F(RealWindow, InstallsAPublishedPackIntoItsOwnReviewServiceKeepsItAndRollsItBack) {
    if (port_answers(8788) || port_answers(8787)) GTEST_SKIP() << "port 8788 or 8787 is taken by another program";
    published_folder site;
    ASSERT_FALSE(site.url.empty()) << "the asset service did not start";
    const fs::path installed = m_profile / "data" / "duskfern" / "review-packs" / "kb-xw";

    auto first = run_probe(m_profile, "packs-first '" + site.url + "'");
    ASSERT_EQ(first["done"], "1") << "the probe did not finish";
    // Out of the box: the app's own service publishes the shipped packs on the preset address.
    EXPECT_NE(first["default"].find("已连接"), std::string::npos) << first["default"];
    EXPECT_NE(first["default"].find("已最新"), std::string::npos) << first["default"];
    EXPECT_NE(first["default"].find("人文社科通用术语库 v3.2.4"), std::string::npos) << first["default"];
    EXPECT_EQ(before_hash(first["review_before"]), "") << first["review_before"];
    EXPECT_NE(first["offered"].find("v3.2.4 → v3.3.0"), std::string::npos) << first["offered"];
    EXPECT_NE(first["installed"].find("人文社科通用术语库 已更新到 v3.3.0（校验通过）"), std::string::npos)
        << first["installed"];
    EXPECT_NE(before_hash(first["review_after"]).find("模拟环境"), std::string::npos) << first["review_after"];
    EXPECT_NE(first["review_after"].find("kb-xw 3.3.0"), std::string::npos) << first["review_after"];
    EXPECT_TRUE(fs::exists(installed / "3.3.0.json"));

    auto again = run_probe(m_profile, "packs-again");
    ASSERT_EQ(again["done"], "1") << "the probe did not finish";
    EXPECT_NE(again["kept"].find("v3.3.0"), std::string::npos) << again["kept"];
    EXPECT_NE(again["kept"].find("已最新"), std::string::npos) << again["kept"];
    EXPECT_NE(before_hash(again["review_kept"]).find("模拟环境"), std::string::npos) << again["review_kept"];
    EXPECT_NE(again["rolled_back"].find("已回退到 v3.2.4"), std::string::npos) << again["rolled_back"];
    EXPECT_NE(again["rolled_back"].find("可更新"), std::string::npos) << again["rolled_back"];
    EXPECT_EQ(before_hash(again["review_rolled_back"]), "") << again["review_rolled_back"];
    EXPECT_NE(again["review_rolled_back"].find("kb-xw 3.2.4"), std::string::npos) << again["review_rolled_back"];
    EXPECT_FALSE(fs::exists(installed));
}

}  // namespace

/// How many PDF files a "name|size;" download listing holds.
std::size_t pdfs_in(const std::string& listing) {
    std::size_t count = 0;
    for (auto at = listing.find(".pdf|"); at != std::string::npos; at = listing.find(".pdf|", at + 1)) ++count;
    return count;
}

TEST_F(RealWindow, KeepsTheReviewDefaultsAcrossARestartSendsThemAndSavesTheReportOnceAfterAServiceReview) {
    if (port_answers(8788)) GTEST_SKIP() << "port 8788 is taken by another program";
    const fs::path paper = m_profile / "默认样稿.docx";
    docx_writer::write(paper, {{"默认样稿：社交媒体使用与青年公共参与", "Title"},
                               {"第一章 绪论", "Heading1"},
                               {"本文以问卷数据考察社交媒体使用与青年公共参与的关系。", ""}});
    const std::string chosen = "\"博士|社会学|宁夏大学学位论文格式|GB/T 7714-2025\"";
    auto first = run_probe(m_profile, "defaults-first");
    ASSERT_EQ(first["done"], "1") << "the probe did not finish";
    EXPECT_EQ(first["chosen"], chosen);

    auto again = run_probe(m_profile, "defaults-again '" + paper.string() + "'");
    ASSERT_EQ(again["done"], "1") << "the probe did not finish";
    EXPECT_EQ(again["defaults"], chosen);
    // The page opens on the thesis template with the defaults in place.
    EXPECT_NE(again["page_choices"].find("学位论文|"), std::string::npos) << again["page_choices"];
    EXPECT_NE(again["page_choices"].find("社会学 × 博士"), std::string::npos) << again["page_choices"];
    const auto sent = nlohmann::json::parse(again["submitted"], nullptr, false);
    ASSERT_FALSE(sent.is_discarded()) << again["submitted"].substr(0, 300);
    EXPECT_EQ(sent["config"]["target"], "博士");
    EXPECT_EQ(sent["config"]["baseline"], "t2-master");
    EXPECT_EQ(sent["config"]["disciplineName"], "社会学");
    EXPECT_EQ(sent["config"]["formatPack"], "format-nxu");
    EXPECT_EQ(sent["config"]["reportFormat"], "GB/T 7714-2025");

    // The service's review saves its detection report once, and opening the paper again saves nothing more.
    EXPECT_NE(again["reviewed"].find("评审完成："), std::string::npos) << again["reviewed"];
    EXPECT_NE(again["reviewed"].find("检测报告已自动保存：inkwren_检测报告_"), std::string::npos) << again["reviewed"];
    EXPECT_EQ(pdfs_in(again["downloads"]), 1u) << again["downloads"];
    EXPECT_EQ(again["downloads_later"], again["downloads"]);
}

TEST_F(RealWindow, SavesNoReportAfterASimulatedReview) {
    if (port_answers(8788)) GTEST_SKIP() << "port 8788 is taken by another program";
    const fs::path paper = m_profile / "模拟样稿.docx";
    docx_writer::write(paper, {{"模拟样稿", "Title"}, {"第一章 绪论", "Heading1"}, {"本文讨论平台治理。", ""}});
    auto run = run_probe(m_profile, "simulated '" + paper.string() + "'");
    ASSERT_EQ(run["done"], "1") << "the probe did not finish";
    EXPECT_NE(run["simulated"].find("已生成模拟结果"), std::string::npos) << run["simulated"];
    EXPECT_EQ(run["simulated"].find("检测报告"), std::string::npos) << run["simulated"];
    EXPECT_EQ(pdfs_in(run["downloads"]), 0u) << run["downloads"];
}
