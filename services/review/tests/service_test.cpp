// The service as a real process: started on a free loopback port, spoken to
// over HTTP as the app and other pages would.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "hostile_clients.hpp"
#include "service_process.hpp"

namespace {

using json = nlohmann::json;
using review::testing::service_process;

/// The service on a free loopback port (or the one asked for), with the shipped data.
service_process running_service(int requested_port = 0) {
    return service_process({"--port", std::to_string(requested_port), "--data", REVIEW_DATA_DIR});
}

json submission(std::string key_text = "本研究通过问卷调查发现，用户的使用时长与新闻信任度相关。") {
    return {{"docId", "测试论文-120-3"},
            {"config",
             {{"discipline", "新闻传播学"},
              {"baseline", "t2-master"},
              {"reportFormat", "GB/T 7714-2015"},
              {"language", "zh"},
              {"target", "硕士"}}},
            {"assets", {{{"id", "review-xw"}, {"version", "2.5.0"}}, {{"id", "t2-master"}, {"version", "1.0.0"}}}},
            {"paragraphs",
             {{{"i", 0}, {"chapter", "前置"}, {"text", "短视频平台算法推荐对新闻消费行为的影响研究"}},
              {{"i", 2}, {"chapter", "第一章 绪论"}, {"text", "第一章 绪论"}},
              {{"i", 3},
               {"chapter", "第一章 绪论"},
               {"text",
                key_text +
                    "在移动互联网高度普及的背景下短视频平台依靠持续优化的个性化分发机制不断争夺用户的注意力并深刻重塑"
                    "了青年群体接触与理解公共新闻的日常方式并由此改变了他们参与公共讨论的意愿与方式。"}}}},
            {"stats", {{"words", 120}, {"chapters", 1}, {"references", 0}}}};
}

class review_service : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_service = new service_process(running_service()); }
    static void TearDownTestSuite() { delete s_service; }

    httplib::Client client() const {
        httplib::Client c("127.0.0.1", s_service->port);
        c.set_read_timeout(10, 0);
        return c;
    }

    httplib::Result post(const std::string& body, httplib::Headers headers = {}) const {
        return client().Post("/v1/reviews", headers, body, "application/json");
    }

    json wait_until_done(const std::string& id) const {
        for (int k = 0; k < 200; ++k) {
            const auto res = client().Get("/v1/reviews/" + id);
            if (!res || res->status != 200) return json{{"httpStatus", res ? res->status : -1}};
            auto answer = json::parse(res->body);
            if (answer["status"] != "queued" && answer["status"] != "running") return answer;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return json{{"status", "still running"}};
    }

    static service_process* s_service;
};

service_process* review_service::s_service = nullptr;

TEST_F(review_service, starts_and_names_its_port) {
    ASSERT_GT(s_service->port, 0) << s_service->output;
    const auto res = client().Get("/v1/health");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(json::parse(res->body)["packs"][0]["id"], "review-xw");
}

TEST_F(review_service, a_submission_is_reviewed_and_its_findings_quote_the_paper) {
    const auto res = post(submission().dump(), {{"Idempotency-Key", "dx-test-review"}});
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 202) << res->body;
    const auto accepted = json::parse(res->body);
    ASSERT_TRUE(accepted["id"].is_string());
    ASSERT_TRUE(accepted["etaMs"].is_number());

    const auto done = wait_until_done(accepted["id"]);
    ASSERT_EQ(done["status"], "done") << done.dump();
    EXPECT_EQ(done["progress"], 100);
    const auto& result = done["result"];
    EXPECT_TRUE(result["score"].is_number());
    EXPECT_EQ(result["dimensions"].size(), 7u);
    EXPECT_TRUE(result["bandLabel"].is_string());
    EXPECT_TRUE(result["meta"]["skillName"].is_string());
    EXPECT_TRUE(result["dropped"].is_array());
    bool quoted_long_sentence = false;
    for (const auto& issue : result["issues"]) {
        const std::string quote = issue["location"]["quote"];
        quoted_long_sentence |= quote.starts_with("在移动互联网高度普及的背景下");
        EXPECT_NE(submission()["paragraphs"].dump().find(quote), std::string::npos) << quote;
    }
    EXPECT_TRUE(quoted_long_sentence);
}

TEST_F(review_service, a_repeated_idempotency_key_returns_the_first_job) {
    const auto first = post(submission().dump(), {{"Idempotency-Key", "dx-same"}});
    const auto again = post(submission("另一份内容。").dump(), {{"Idempotency-Key", "dx-same"}});
    const auto other = post(submission().dump(), {{"Idempotency-Key", "dx-other"}});
    ASSERT_TRUE(first && again && other);
    EXPECT_EQ(first->status, 202);
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(json::parse(again->body)["id"], json::parse(first->body)["id"]);
    EXPECT_NE(json::parse(other->body)["id"], json::parse(first->body)["id"]);
}

struct refusal {
    const char* name;
    std::string method;
    std::string path;
    std::string body;
    int status;
    std::string message_start;
};

TEST_F(review_service, refuses_bad_requests_with_a_json_message) {
    auto missing_config = submission();
    missing_config.erase("config");
    auto unknown_pack = submission();
    unknown_pack["assets"][0]["version"] = "9.9.9";
    const std::vector<refusal> cases = {
        {"bad json", "POST", "/v1/reviews", "{\"docId\":", 400, "请求体不是有效的 JSON"},
        {"missing field", "POST", "/v1/reviews", missing_config.dump(), 422, "提交内容缺少字段 config"},
        {"unknown pack", "POST", "/v1/reviews", unknown_pack.dump(), 422, "评审服务未安装评审包 review-xw 9.9.9"},
        {"unknown id", "GET", "/v1/reviews/rv_unknown", "", 404, "评审任务不存在或已过期"},
        {"wrong method", "DELETE", "/v1/reviews/rv_unknown", "", 405, "这个地址只接受 GET"},
        {"unknown path", "GET", "/v2/anything", "", 404, "没有这个接口"},
    };
    for (const auto& c : cases) {
        auto cl = client();
        httplib::Result res = c.method == "POST"     ? cl.Post(c.path, c.body, "application/json")
                              : c.method == "DELETE" ? cl.Delete(c.path)
                                                     : cl.Get(c.path);
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name;
        const auto body = json::parse(res->body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << c.name << ": " << res->body;
        EXPECT_TRUE(body["message"].get<std::string>().starts_with(c.message_start)) << c.name << ": " << res->body;
    }
}

TEST_F(review_service, a_body_over_64_megabytes_is_refused_and_the_service_lives_on) {
    const std::string huge(64 * 1024 * 1024 + 1, ' ');
    const auto res = post(huge, {{"Origin", "app://main"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    EXPECT_EQ(json::parse(res->body)["message"], "提交内容超过 64 MB");
    // The app can read the refusal, so it shows this message rather than a network failure.
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "app://main");
    EXPECT_EQ(client().Get("/v1/health")->status, 200);
}

TEST_F(review_service, answers_the_apps_origin_and_loopback_pages_only) {
    for (const std::string origin : {"app://main", "http://127.0.0.1:5173", "http://localhost:8080"}) {
        const auto pre =
            client().Options("/v1/reviews", {{"Origin", origin},
                                             {"Access-Control-Request-Method", "POST"},
                                             {"Access-Control-Request-Headers", "content-type,idempotency-key"}});
        ASSERT_TRUE(pre) << origin;
        EXPECT_EQ(pre->status, 204) << origin;
        EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), origin);
        EXPECT_NE(pre->get_header_value("Access-Control-Allow-Headers").find("Idempotency-Key"), std::string::npos);
        const auto get = client().Get("/v1/health", {{"Origin", origin}});
        EXPECT_EQ(get->get_header_value("Access-Control-Allow-Origin"), origin);
    }
    for (const std::string origin : {"http://evil.example", "http://127.0.0.1.evil.example", "null", "app://other"}) {
        const auto pre =
            client().Options("/v1/reviews", {{"Origin", origin}, {"Access-Control-Request-Method", "POST"}});
        const auto sub = client().Post("/v1/reviews", {{"Origin", origin}}, submission().dump(), "text/plain");
        for (const auto* res : {&pre, &sub}) {
            ASSERT_TRUE(*res) << origin;
            EXPECT_EQ((*res)->status, 403) << origin;
            EXPECT_FALSE((*res)->has_header("Access-Control-Allow-Origin")) << origin;
        }
    }
}

TEST_F(review_service, refuses_requests_addressed_to_another_host_name) {
    // A page that rebinds its own name to 127.0.0.1 still sends its name as Host.
    const auto res = client().Get("/v1/health", {{"Host", "evil.example:" + std::to_string(s_service->port)}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
}

TEST(review_service_process, answers_the_app_while_slow_and_idle_connections_hold_on) {
    // Eight such connections used to take every thread the server had.
    service_process service = running_service();
    ASSERT_GT(service.port, 0);
    review::testing::hostile_clients hostile(service.port, 64, 64);
    httplib::Client app("127.0.0.1", service.port);
    app.set_keep_alive(true);
    app.set_connection_timeout(10, 0);
    app.set_read_timeout(10, 0);
    const httplib::Headers from_app{{"Origin", "app://main"}};

    const auto accepted = app.Post("/v1/reviews", from_app, submission().dump(), "application/json");
    ASSERT_TRUE(accepted) << httplib::to_string(accepted.error());
    ASSERT_EQ(accepted->status, 202);
    const std::string id = json::parse(accepted->body)["id"];
    std::string status;
    for (int poll = 0; poll < 200 && status != "done"; ++poll) {
        const auto res = app.Get("/v1/reviews/" + id, from_app);
        ASSERT_TRUE(res) << "poll " << poll << ": " << httplib::to_string(res.error());
        ASSERT_EQ(res->status, 200);
        status = json::parse(res->body)["status"];
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(status, "done");
    // A fresh connection is served too, not only the one the app kept alive.
    httplib::Client fresh("127.0.0.1", service.port);
    fresh.set_read_timeout(10, 0);
    const auto health = fresh.Get("/v1/health");
    ASSERT_TRUE(health) << httplib::to_string(health.error());
    EXPECT_EQ(health->status, 200);
}

TEST(review_service_process, a_second_service_on_a_taken_port_fails_clearly) {
    service_process first = running_service();
    ASSERT_GT(first.port, 0);
    service_process second = running_service(first.port);
    EXPECT_NE(second.output.find("无法监听 127.0.0.1:" + std::to_string(first.port)), std::string::npos)
        << second.output;
    EXPECT_EQ(second.wait_exit(), 1);
}

TEST(review_service_process, stops_cleanly_on_sigterm) {
    service_process service = running_service();
    ASSERT_GT(service.port, 0);
    kill(service.pid, SIGTERM);
    EXPECT_EQ(service.wait_exit(), 0);
}

}  // namespace
