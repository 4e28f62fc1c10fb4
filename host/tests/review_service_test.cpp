#include "review_service.hpp"

#include <gtest/gtest.h>

#include <set>

namespace duskfern {
namespace {

namespace fs = std::filesystem;
using step = review_service_supervisor::step;
using kind = step::kind;
using state = review_service_supervisor::state;
using namespace std::chrono_literals;

TEST(ReviewServiceSearch, LooksBesideTheAppThenTheBuildTreeThenThePrefixUnlessTheVariableNamesOne) {
    const review_service_places installed{std::nullopt, "/opt/x/bin", "/src/build/services/review/duskfern-review",
                                          "/usr/local/bin/duskfern-review"};
    EXPECT_EQ(review_service_candidates(installed),
              (std::vector<fs::path>{"/opt/x/bin/duskfern-review", "/src/build/services/review/duskfern-review",
                                     "/usr/local/bin/duskfern-review"}));

    struct row {
        const char* name;
        std::set<fs::path> executable;
        std::optional<fs::path> variable;
        std::expected<fs::path, std::string> found;
    };
    const row rows[] = {
        {"an installed copy wins over a stale build tree",
         {"/opt/x/bin/duskfern-review", "/src/build/services/review/duskfern-review"},
         std::nullopt,
         fs::path("/opt/x/bin/duskfern-review")},
        {"the build tree serves an app run from it",
         {"/src/build/services/review/duskfern-review", "/usr/local/bin/duskfern-review"},
         std::nullopt,
         fs::path("/src/build/services/review/duskfern-review")},
        {"the install prefix is the last resort",
         {"/usr/local/bin/duskfern-review"},
         std::nullopt,
         fs::path("/usr/local/bin/duskfern-review")},
        {"nothing found says which program is missing",
         {},
         std::nullopt,
         std::unexpected(std::string("找不到评审服务程序 duskfern-review"))},
        {"the variable's choice is used",
         {"/home/u/review", "/opt/x/bin/duskfern-review"},
         fs::path("/home/u/review"),
         fs::path("/home/u/review")},
        {"a variable naming nothing is reported, not silently replaced",
         {"/opt/x/bin/duskfern-review"},
         fs::path("/home/u/missing"),
         std::unexpected(std::string("DUSKFERN_REVIEW_SERVICE 指向的 /home/u/missing 不是可执行文件"))},
    };
    for (const row& r : rows) {
        review_service_places places = installed;
        places.from_environment = r.variable;
        EXPECT_EQ(find_review_service(places, [&](const fs::path& p) { return r.executable.contains(p); }), r.found)
            << r.name;
    }
}

TEST(ReviewServiceHealth, TellsTheServiceFromAnyOtherProgramOnItsPort) {
    struct row {
        std::string raw;
        health_answer answer;
    };
    const row rows[] = {
        {"", health_answer::none},
        {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"status\":\"ok\",\"packs\":[],\"baselines\":[]}",
         health_answer::service},
        {"HTTP/1.1 200 OK\r\n\r\n<html>hello</html>", health_answer::foreign},
        {"HTTP/1.1 404 Not Found\r\n\r\n{\"packs\":[]}", health_answer::foreign},
        {"HTTP/1.1 2000 OK\r\n\r\n{\"packs\":[]}", health_answer::foreign},
        {"SSH-2.0-OpenSSH_9.2\r\n", health_answer::foreign},
    };
    for (const row& r : rows) EXPECT_EQ(read_health_answer(r.raw), r.answer) << r.raw;
    EXPECT_TRUE(health_request().starts_with("GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1:8788\r\n"));
}

/// Drives a supervisor through a run with a fake clock.
struct run {
    review_service_supervisor s;
    review_service_supervisor::clock::time_point now{};
    explicit run(std::expected<fs::path, std::string> exe = fs::path("/bin/duskfern-review")) : s(std::move(exe)) {}
    step launched() { return s.on_launched(now); }
    step health(health_answer a) { return s.on_health(a, now); }
};

TEST(ReviewServiceSupervisor, UsesARunningServiceThatProvesItIsTheUsersAndLeavesItAlone) {
    run r;
    EXPECT_EQ(r.s.start(), step{kind::probe});
    EXPECT_EQ(r.health(health_answer::proven), step{});
    EXPECT_EQ(r.s.current(), state::using_other);
    EXPECT_EQ(r.s.on_close(), step{}) << "a service the app did not start is never stopped";
    EXPECT_EQ(r.s.take_notice(), std::nullopt);
}

TEST(ReviewServiceSupervisor, StartsOneWhenNothingAnswersAndStopsItAtClose) {
    run r;
    r.s.start();
    EXPECT_EQ(r.health(health_answer::none), step{kind::launch});
    EXPECT_EQ(r.launched(), (step{kind::poll, 50ms}));
    r.now += 50ms;
    EXPECT_EQ(r.health(health_answer::none), (step{kind::poll, 50ms})) << "still loading its rule packs";
    EXPECT_EQ(r.s.launch_port(), review_service_port);
    EXPECT_EQ(r.health(health_answer::proven), step{});
    EXPECT_EQ(r.s.current(), state::running_own);
    EXPECT_EQ(r.s.on_close(), step{kind::stop_child});
    EXPECT_EQ(r.s.on_child_gone("terminated"), step{}) << "nothing is started again after the window closed";
    EXPECT_EQ(r.s.take_notice(), std::nullopt);
}

TEST(ReviewServiceSupervisor, StartsADeadServiceAgainOnceThenTellsTheUserOnce) {
    run r;
    r.s.start();
    r.health(health_answer::none);
    r.launched();
    r.health(health_answer::proven);
    // It dies: look again, nothing answers, start it a second time.
    EXPECT_EQ(r.s.on_child_gone("评审服务意外结束（信号 9）"), step{kind::probe});
    EXPECT_EQ(r.health(health_answer::none), step{kind::launch});
    r.launched();
    r.health(health_answer::proven);
    EXPECT_EQ(r.s.take_notice(), std::nullopt);
    // It dies again: no third start.
    EXPECT_EQ(r.s.on_child_gone("评审服务意外结束（信号 11）"), step{});
    EXPECT_EQ(r.s.current(), state::unavailable);
    EXPECT_EQ(r.s.take_notice(), "评审服务意外结束（信号 11）");
    EXPECT_TRUE(r.s.stopped_after_running()) << "it ran, so it stopped rather than failed to start";
    EXPECT_EQ(r.s.take_notice(), std::nullopt) << "the user is told once";
    EXPECT_EQ(r.s.on_close(), step{});
}

TEST(ReviewServiceSupervisor, StartsAgainWhenTheUserRetriesAndSaysWhenItIsBack) {
    run r;
    EXPECT_EQ(r.s.retry(), std::nullopt) << "nothing to retry before it was given up on";
    r.s.start();
    r.health(health_answer::none);
    r.launched();
    r.s.on_child_gone("评审资产无法加载：rules/x.json");
    r.health(health_answer::none);
    r.launched();
    r.s.on_child_gone("评审资产无法加载：rules/x.json");
    EXPECT_TRUE(r.s.take_notice().has_value());
    EXPECT_FALSE(r.s.stopped_after_running()) << "it never came up";
    EXPECT_FALSE(r.s.take_recovery());

    // The retry gets two launches of its own.
    EXPECT_EQ(r.s.retry(), step{kind::probe});
    EXPECT_EQ(r.s.retry(), std::nullopt) << "a second press while it starts";
    EXPECT_EQ(r.health(health_answer::none), step{kind::launch});
    r.launched();
    r.s.on_child_gone("x");
    EXPECT_EQ(r.health(health_answer::none), step{kind::launch});
    r.launched();
    r.health(health_answer::proven);
    EXPECT_EQ(r.s.current(), state::running_own);
    EXPECT_TRUE(r.s.take_recovery());
    EXPECT_FALSE(r.s.take_recovery()) << "told once";

    // Its launches are spent: stopped again, the user is told again.
    EXPECT_EQ(r.s.on_child_gone("进程被外部停止"), step{});
    EXPECT_EQ(r.s.take_notice(), "进程被外部停止");
    EXPECT_TRUE(r.s.stopped_after_running());
}

TEST(ReviewServiceSupervisor, UsesAServiceSomeoneElseStartedAfterItsOwnDied) {
    run r;
    r.s.start();
    r.health(health_answer::none);
    r.launched();
    r.health(health_answer::proven);
    EXPECT_EQ(r.s.on_child_gone("x"), step{kind::probe});
    EXPECT_EQ(r.health(health_answer::proven), step{});
    EXPECT_EQ(r.s.current(), state::using_other);
    EXPECT_EQ(r.s.on_close(), step{});
}

TEST(ReviewServiceSupervisor, GivesUpWhenTheServiceCannotBeHad) {
    struct row {
        const char* name;
        std::function<void(run&)> events;
        std::string notice;
    };
    const row rows[] = {
        {"no executable",
         [](run& r) {
             r.s.start();
             r.health(health_answer::none);
         },
         "找不到评审服务程序 duskfern-review"},
        {"it exits at start twice (its own message is kept)",
         [](run& r) {
             r.s.start();
             r.health(health_answer::none);
             r.launched();
             r.s.on_child_gone("评审资产无法加载：rules/x.json");
             r.health(health_answer::none);
             r.launched();
             r.s.on_child_gone("评审资产无法加载：rules/y.json");
         },
         "评审资产无法加载：rules/y.json"},
        {"it cannot be spawned twice",
         [](run& r) {
             r.s.start();
             r.health(health_answer::none);
             r.s.on_child_gone("评审服务无法启动：Permission denied");
             r.health(health_answer::none);
             r.s.on_child_gone("评审服务无法启动：Permission denied");
         },
         "评审服务无法启动：Permission denied"},
    };
    for (const row& x : rows) {
        run r(x.name == std::string("no executable")
                  ? std::expected<fs::path, std::string>(
                        std::unexpected(std::string("找不到评审服务程序 duskfern-review")))
                  : std::expected<fs::path, std::string>(fs::path("/bin/duskfern-review")));
        x.events(r);
        EXPECT_EQ(r.s.current(), state::unavailable) << x.name;
        EXPECT_EQ(r.s.take_notice(), x.notice) << x.name;
    }
}

TEST(ReviewServiceSupervisor, NeverUsesWhatCannotProveItIsTheUsersAndStartsItsOwnOnAFreePort) {
    for (const health_answer found : {health_answer::service, health_answer::foreign}) {
        run r;
        r.s.start();
        EXPECT_EQ(r.health(found), step{kind::launch}) << "another user's service, or another program";
        EXPECT_EQ(r.s.launch_port(), 0) << "the fixed port is taken: a free one";
        r.launched();
        // Only a proof from the child counts as its answer, never the health of whatever holds a port.
        EXPECT_EQ(r.health(health_answer::service), (step{kind::poll, 50ms}));
        EXPECT_EQ(r.health(health_answer::proven), step{});
        EXPECT_EQ(r.s.current(), state::running_own);
        EXPECT_EQ(r.s.on_close(), step{kind::stop_child});
    }
    // Its own died and the fixed port is free again: the next start goes back to it.
    run r;
    r.s.start();
    r.health(health_answer::foreign);
    r.launched();
    r.health(health_answer::proven);
    r.s.on_child_gone("x");
    EXPECT_EQ(r.health(health_answer::none), step{kind::launch});
    EXPECT_EQ(r.s.launch_port(), review_service_port);
}

TEST(ReviewServiceSupervisor, StopsAChildThatDoesNotAnswerInTimeAndSaysSo) {
    run r;
    r.s.start();
    r.health(health_answer::none);
    r.launched();
    r.now += 4950ms;
    EXPECT_EQ(r.health(health_answer::none), (step{kind::poll, 50ms}));
    r.now += 50ms;
    EXPECT_EQ(r.health(health_answer::none), step{kind::stop_child});
    // The second try hangs as well.
    EXPECT_EQ(r.s.on_child_gone("评审服务意外结束（信号 15）"), step{kind::probe});
    EXPECT_EQ(r.health(health_answer::none), step{kind::launch});
    r.launched();
    r.now += 5s;
    EXPECT_EQ(r.health(health_answer::none), step{kind::stop_child});
    EXPECT_EQ(r.s.on_child_gone("评审服务意外结束（信号 15）"), step{});
    EXPECT_EQ(r.s.take_notice(), "评审服务启动后 5 秒内没有应答");
}

}  // namespace
}  // namespace duskfern
