// The service as a real process: started on a free loopback port, spoken to
// over HTTP as the app and other pages would.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <tuple>

#include "api.hpp"
#include "hostile_clients.hpp"
#include "service_process.hpp"

namespace {

using json = nlohmann::json;
using review::testing::service_process;

/// The credential the tests' services are started with, as the app starts its own.
constexpr const char* test_credential = "credential-of-the-service-tests-0";
const std::string authorization = std::string("Authorization: Bearer ") + test_credential + "\r\n";

/// The service on a free loopback port (or the one asked for), with the shipped data and the
/// tests' credential; pages on this machine are named as allowed, as the end-to-end tests do.
service_process running_service(int requested_port = 0) {
    return service_process({"--port", std::to_string(requested_port), "--data", REVIEW_DATA_DIR, "--token-stdin",
                            "--allow-origin", "http://127.0.0.1:*", "--allow-origin", "http://localhost:*"},
                           true, std::string(test_credential) + "\n");
}

/// The service as someone starts it from the command line, without a credential.
service_process service_without_credential() { return service_process({"--port", "0", "--data", REVIEW_DATA_DIR}); }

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
        c.set_bearer_token_auth(test_credential);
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
    // A job that ended while the submission was answered came with the very status answer asked for later.
    if (accepted.value("status", "") != "queued") {
        auto answered = accepted;
        answered.erase("etaMs");
        EXPECT_EQ(answered, done);
    }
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

/// A raw connection, for requests no well-behaved client library would send.
struct raw_connection {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    explicit raw_connection(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~raw_connection() { ::close(fd); }
    raw_connection(const raw_connection&) = delete;
    raw_connection& operator=(const raw_connection&) = delete;

    void send_all(std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    /// What arrives within `limit`: an answer's head and as much of its body as came.
    std::string read_answer(std::chrono::milliseconds limit) const {
        std::string answer;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char buffer[4096];
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return answer;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return answer;
            answer.append(buffer, static_cast<std::size_t>(n));
            const auto end = answer.find("\r\n\r\n");
            const auto length_at = answer.find("Content-Length: ");
            if (end != std::string::npos && length_at != std::string::npos && length_at < end &&
                answer.size() >= end + 4 + std::stoul(answer.substr(length_at + 16)))
                return answer;
        }
    }
};

int status_of(const std::string& answer) {
    return answer.starts_with("HTTP/1.1 ") && answer.size() >= 12 ? std::stoi(answer.substr(9, 3)) : -1;
}

long peak_rss_mb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6)) / 1024;
    return -1;
}

/// A gzip stream of 300 MB of spaces, about 298 KiB: the kind of body a
/// library that inflates requests would blow up in memory.
std::string gzip_bomb() {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY);
    std::string in(1 << 20, ' '), out;
    std::vector<unsigned char> buffer(1 << 16);
    for (int k = 0; k < 300; ++k) {
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        const int flush = k == 299 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

struct hostile_request {
    const char* name;
    std::string head;  // up to and including the blank line
    std::string body;  // sent only when the head alone got no answer
    int status;
    bool refused_from_head;  // answered before a byte of the body was sent
};

TEST(review_service_process, refuses_hostile_requests_before_their_bodies_and_stays_small) {
    service_process service = running_service();
    ASSERT_GT(service.port, 0);
    // With the credential: these are the requests the app's own page could be made to send.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(service.port) + "\r\n" + authorization;
    const auto post = [&](const std::string& path, const std::string& fields) {
        return "POST " + path + " HTTP/1.1\r\n" + host + fields + "\r\n";
    };
    const std::string bomb = gzip_bomb();
    const std::string length = "Content-Length: " + std::to_string(bomb.size()) + "\r\n";
    std::string chunked_over_cap;
    const std::string chunk(1024 * 1024, ' ');
    for (int k = 0; k < 65; ++k) chunked_over_cap += "100000\r\n" + chunk + "\r\n";
    chunked_over_cap += "0\r\n\r\n";
    const std::string pack_body = "{\"id\":\"kb-sh\"}";
    const std::vector<hostile_request> table = {
        {"a gzip body", post("/v1/reviews", "Content-Encoding: gzip\r\n" + length), bomb, 415, true},
        {"a brotli body", post("/v1/reviews", "Content-Encoding: br\r\n" + length), bomb, 415, true},
        {"a gzip pack",
         "PUT /v1/packs/kb-sh/2.9.0 HTTP/1.1\r\n" + host + "Content-Encoding: gzip\r\n" + length + "\r\n", bomb, 415,
         true},
        {"two lengths", post("/v1/reviews", "Content-Length: 2\r\nContent-Length: 70000000\r\n"), "{}", 400, true},
        {"a transfer coding other than chunked", post("/v1/reviews", "Transfer-Encoding: gzip, chunked\r\n"),
         "0\r\n\r\n", 501, true},
        {"chunked and a length", post("/v1/reviews", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n"),
         "0\r\n\r\n", 400, true},
        {"a declared length over the cap", post("/v1/reviews", "Content-Length: 70000000\r\nExpect: 100-continue\r\n"),
         "", 413, true},
        {"a body over the cap", post("/v1/reviews", "Content-Length: 70000000\r\n"), std::string(70000000, ' '), 413,
         false},
        {"chunks over the cap", post("/v1/reviews", "Transfer-Encoding: chunked\r\n"), chunked_over_cap, 413, false},
        {"a body longer than declared", post("/v1/reviews", "Content-Length: 9\r\n"),
         "{\"docId\":" + std::string(1024 * 1024, 'x'), 400, false},
        {"a foreign host", "POST /v1/reviews HTTP/1.1\r\nHost: evil.example\r\n" + length + "\r\n", bomb, 403, true},
        {"a foreign origin submitting", post("/v1/reviews", "Origin: http://evil.example\r\n" + length), bomb, 403,
         true},
        {"a foreign origin installing a pack",
         "PUT /v1/packs/kb-sh/2.9.0 HTTP/1.1\r\n" + host +
             "Origin: http://evil.example\r\nContent-Length: " + std::to_string(pack_body.size()) + "\r\n\r\n",
         pack_body, 403, true},
        {"a foreign origin removing a pack",
         "DELETE /v1/packs/kb-sh HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\n\r\n", "", 403, true},
    };
    for (const auto& r : table) {
        raw_connection c(service.port);
        c.send_all(r.head);
        std::string answer = c.read_answer(std::chrono::milliseconds(r.refused_from_head ? 3000 : 300));
        if (r.refused_from_head) {
            EXPECT_EQ(status_of(answer), r.status) << r.name << ", from the head alone: " << answer.substr(0, 200);
            continue;
        }
        EXPECT_EQ(answer, "") << r.name << " was answered before its body";
        c.send_all(r.body);
        answer = c.read_answer(std::chrono::seconds(20));
        EXPECT_EQ(status_of(answer), r.status) << r.name << ": " << answer.substr(0, 200);
    }
    const long peak = peak_rss_mb(service.pid);
    std::printf("peak resident memory after the hostile requests: %ld MB\n", peak);
    EXPECT_LT(peak, 100);
    httplib::Client after("127.0.0.1", service.port);
    after.set_bearer_token_auth(test_credential);
    EXPECT_EQ(after.Get("/v1/health")->status, 200);
}

/// A service whose credential is the first line of a file only its owner reads.
struct service_with_credential {
    std::string file;
    std::unique_ptr<service_process> process;

    explicit service_with_credential(const std::string& credential) {
        char name[] = "/tmp/duskfern-credential-XXXXXX";
        const int fd = mkstemp(name);
        file = name;
        const std::string line = credential + "\n";
        EXPECT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::close(fd);
        process = std::make_unique<service_process>(
            std::vector<std::string>{"--port", "0", "--data", REVIEW_DATA_DIR, "--token-file", file});
    }
    ~service_with_credential() {
        process.reset();
        std::remove(file.c_str());
    }
    int port() const { return process->port; }
};

TEST(review_service_process, asks_every_request_but_the_preflight_for_its_credential_before_any_body) {
    const service_with_credential service("0123456789abcdef0123456789abcdef");
    ASSERT_GT(service.port(), 0);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(service.port()) + "\r\n";
    const std::string body = submission().dump();
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    struct row {
        const char* name;
        std::string head;
        int status;
    };
    const std::vector<row> table = {
        {"a submission without it", "POST /v1/reviews HTTP/1.1\r\n" + host + length + "\r\n", 401},
        {"a submission with a wrong one",
         "POST /v1/reviews HTTP/1.1\r\n" + host + "Authorization: Bearer 0123456789abcdef0123456789abcdee\r\n" +
             length + "\r\n",
         401},
        {"the credential without its scheme",
         "POST /v1/reviews HTTP/1.1\r\n" + host + "Authorization: 0123456789abcdef0123456789abcdef\r\n" + length +
             "\r\n",
         401},
        {"a pack installed without it",
         "PUT /v1/packs/kb-sh/2.9.0 HTTP/1.1\r\n" + host + "Origin: app://main\r\n" + length + "\r\n", 401},
        {"a pack removed without it", "DELETE /v1/packs/kb-sh HTTP/1.1\r\n" + host + "\r\n", 401},
        {"a status read without it", "GET /v1/reviews/rv_0 HTTP/1.1\r\n" + host + "\r\n", 401},
        {"the health read without it", "GET /v1/health HTTP/1.1\r\n" + host + "\r\n", 401},
        {"the preflight, which carries none",
         "OPTIONS /v1/reviews HTTP/1.1\r\n" + host +
             "Origin: app://main\r\nAccess-Control-Request-Method: POST\r\n\r\n",
         204},
        {"the health read with it",
         "GET /v1/health HTTP/1.1\r\n" + host + "Authorization: Bearer 0123456789abcdef0123456789abcdef\r\n\r\n", 200},
    };
    for (const auto& r : table) {
        raw_connection c(service.port());
        c.send_all(r.head);
        const auto answer = c.read_answer(std::chrono::seconds(3));
        EXPECT_EQ(status_of(answer), r.status) << r.name << ": " << answer.substr(0, 200);
    }
    httplib::Client app("127.0.0.1", service.port());
    app.set_bearer_token_auth("0123456789abcdef0123456789abcdef");
    const auto accepted = app.Post("/v1/reviews", body, "application/json");
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 202) << accepted->body;
}

TEST(review_service_process, two_users_services_do_not_take_each_others_credentials) {
    const service_with_credential first("credential-of-the-first-user-000");
    const service_with_credential second("credential-of-the-second-user-00");
    ASSERT_GT(first.port(), 0);
    ASSERT_GT(second.port(), 0);
    for (const auto& [service, own, other] :
         {std::tuple{&first, "credential-of-the-first-user-000", "credential-of-the-second-user-00"},
          std::tuple{&second, "credential-of-the-second-user-00", "credential-of-the-first-user-000"}}) {
        httplib::Client foreign("127.0.0.1", service->port());
        foreign.set_bearer_token_auth(other);
        EXPECT_EQ(foreign.Post("/v1/reviews", submission().dump(), "application/json")->status, 401);
        EXPECT_EQ(foreign.Get("/v1/packs")->status, 401);
        httplib::Client owner("127.0.0.1", service->port());
        owner.set_bearer_token_auth(own);
        EXPECT_EQ(owner.Get("/v1/health")->status, 200);
    }
}

TEST(review_service_process, without_a_credential_refuses_every_change_and_says_how_to_set_one) {
    service_process service = service_without_credential();
    ASSERT_GT(service.port, 0) << service.output;
    httplib::Client c("127.0.0.1", service.port);
    const std::string pack = "{}";
    const std::vector<std::pair<const char*, std::function<httplib::Result()>>> changes = {
        {"a submission", [&] { return c.Post("/v1/reviews", submission().dump(), "application/json"); }},
        {"a pack installed", [&] { return c.Put("/v1/packs/kb-sh/2.9.0", pack, "application/octet-stream"); }},
        {"a pack removed", [&] { return c.Delete("/v1/packs/kb-sh"); }},
    };
    for (const auto& [name, send] : changes) {
        const auto res = send();
        ASSERT_TRUE(res) << name;
        EXPECT_EQ(res->status, 401) << name;
        const std::string message = json::parse(res->body)["message"];
        EXPECT_NE(message.find("--token-file"), std::string::npos) << name << ": " << message;
        EXPECT_NE(message.find("DUSKFERN_REVIEW_TOKEN"), std::string::npos) << name << ": " << message;
    }
    // Reading stays open, for a look from the command line; there is nothing to prove.
    EXPECT_EQ(c.Get("/v1/health")->status, 200);
    EXPECT_EQ(c.Get("/v1/packs")->status, 200);
    EXPECT_EQ(c.Get("/v1/proof?challenge=" + std::string(32, 'a'))->status, 404);
}

TEST(review_service_process, with_a_credential_answers_only_the_apps_origin_and_those_named) {
    const service_with_credential service("credential-for-the-origin-test-0");
    ASSERT_GT(service.port(), 0);
    httplib::Client c("127.0.0.1", service.port());
    c.set_bearer_token_auth("credential-for-the-origin-test-0");
    const std::vector<std::pair<std::string, int>> origins = {
        {"app://main", 200},        {"http://127.0.0.1:5173", 403}, {"http://localhost:8080", 403},
        {"http://[::1]:3000", 403}, {"http://evil.example", 403},
    };
    for (const auto& [origin, status] : origins) {
        const auto res = c.Get("/v1/health", {{"Origin", origin}});
        ASSERT_TRUE(res) << origin;
        EXPECT_EQ(res->status, status) << origin;
    }
    // Named at start, as the end-to-end tests name their pages: that host on any port, and no other.
    service_process named(
        {"--port", "0", "--data", REVIEW_DATA_DIR, "--token-stdin", "--allow-origin", "http://127.0.0.1:*"}, true,
        "credential-for-the-origin-test-1\n");
    ASSERT_GT(named.port, 0) << named.output;
    httplib::Client n("127.0.0.1", named.port);
    n.set_bearer_token_auth("credential-for-the-origin-test-1");
    for (const auto& [origin, status] : std::vector<std::pair<std::string, int>>{{"http://127.0.0.1:41234", 200},
                                                                                 {"http://127.0.0.1:", 403},
                                                                                 {"http://127.0.0.1:1x", 403},
                                                                                 {"http://localhost:41234", 403},
                                                                                 {"app://main", 200}})
        EXPECT_EQ(n.Get("/v1/health", {{"Origin", origin}})->status, status) << origin;
}

TEST(review_service_process, proves_its_credential_without_being_sent_it) {
    const service_with_credential service("credential-for-the-proof-test-00");
    ASSERT_GT(service.port(), 0);
    httplib::Client c("127.0.0.1", service.port());
    const std::string challenge = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    const auto res = c.Get("/v1/proof?challenge=" + challenge);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(json::parse(res->body)["proof"],
              review::owner_proof("credential-for-the-proof-test-00", service.port(), challenge));
    EXPECT_NE(json::parse(res->body)["proof"],
              review::owner_proof("credential-of-somebody-else-0000", service.port(), challenge));
    for (const std::string& bad : std::vector<std::string>{"", "abc", std::string(32, 'g'), std::string(129, 'a')})
        EXPECT_EQ(c.Get("/v1/proof?challenge=" + bad)->status, 400) << bad;
    // The proof opens nothing else.
    EXPECT_EQ(c.Get("/v1/health")->status, 401);
}

TEST(review_service_process, keeps_an_idle_connection_as_long_as_its_answers_say) {
    service_process service = running_service();
    ASSERT_GT(service.port, 0);
    raw_connection c(service.port);
    const std::string health = "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n" + authorization + "\r\n";
    c.send_all(health);
    const auto first = c.read_answer(std::chrono::seconds(5));
    ASSERT_EQ(status_of(first), 200) << first;
    const auto stated = first.find("Keep-Alive: timeout=");
    ASSERT_NE(stated, std::string::npos) << first;
    const int timeout_s = std::stoi(first.substr(stated + 20));
    ASSERT_GE(timeout_s, 2);
    // A client that trusts the header sends its next request just before the stated time.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_s * 1000 - 800));
    c.send_all(health);
    EXPECT_EQ(status_of(c.read_answer(std::chrono::seconds(5))), 200);
}

TEST(review_service_process, answers_the_app_while_slow_and_half_sent_connections_hold_on) {
    // 256 such connections used to take every thread the server had, and more waited in a queue.
    service_process service = running_service();
    ASSERT_GT(service.port, 0);
    review::testing::hostile_clients hostile(service.port, 192, 128, std::chrono::milliseconds(100), 192,
                                             authorization);
    httplib::Client app("127.0.0.1", service.port);
    app.set_bearer_token_auth(test_credential);
    app.set_keep_alive(true);
    app.set_connection_timeout(10, 0);
    app.set_read_timeout(10, 0);
    const httplib::Headers from_app{{"Origin", "app://main"}};
    std::chrono::steady_clock::duration slowest{};

    const auto accepted = app.Post("/v1/reviews", from_app, submission().dump(), "application/json");
    ASSERT_TRUE(accepted) << httplib::to_string(accepted.error());
    ASSERT_EQ(accepted->status, 202);
    const std::string id = json::parse(accepted->body)["id"];
    std::string status;
    for (int poll = 0; poll < 200 && status != "done"; ++poll) {
        const auto started = std::chrono::steady_clock::now();
        const auto res = app.Get("/v1/reviews/" + id, from_app);
        slowest = std::max(slowest, std::chrono::steady_clock::now() - started);
        ASSERT_TRUE(res) << "poll " << poll << ": " << httplib::to_string(res.error());
        ASSERT_EQ(res->status, 200);
        status = json::parse(res->body)["status"];
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(status, "done");
    std::printf("slowest of the app's polls beside 512 hostile connections: %.3f s\n",
                std::chrono::duration<double>(slowest).count());
    // A fresh connection is served too, not only the one the app kept alive.
    httplib::Client fresh("127.0.0.1", service.port);
    fresh.set_read_timeout(10, 0);
    fresh.set_bearer_token_auth(test_credential);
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
