// The host bridge as request → response, with a secret store and a platform
// that answer from memory: who may call, what each route answers, and the
// report flow from printing to opening.

#include "bridge.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace duskfern {
namespace {

namespace fs = std::filesystem;

/// Completes every call at once unless told to be unreachable.
class memory_secrets final : public secret_store {
public:
    std::optional<std::string> token;
    bool reachable = true;

    void lookup(lookup_done done) override {
        if (!reachable) return done(std::unexpected(std::string("no service")));
        done(token);
    }
    void save(std::string secret, write_done done) override {
        if (!reachable) return done(std::unexpected(std::string("no service")));
        token = std::move(secret);
        done({});
    }
    void clear(write_done done) override {
        if (!reachable) return done(std::unexpected(std::string("no service")));
        token.reset();
        done({});
    }
};

/// Prints by writing `printed` to the target, and finishes when told to.
class memory_platform final : public bridge_platform {
public:
    explicit memory_platform(fs::path dir) : dir(std::move(dir)) {}
    fs::path dir;
    std::string printed = "%PDF-1.4 1 0 obj << /Type /Page >> 2 0 obj << /Type /Page >>";
    bool print_fails = false;
    std::function<void(bool)> unfinished;
    std::vector<fs::path> opened;
    bool open_works = true;

    fs::path download_dir() override { return dir; }
    bool print_pdf(const fs::path& target, std::function<void(bool)> done) override {
        std::ofstream(target, std::ios::binary) << printed;
        unfinished = std::move(done);
        return true;
    }
    void finish() { std::exchange(unfinished, nullptr)(!print_fails); }
    bool open_file(const fs::path& file) override {
        opened.push_back(file);
        return open_works;
    }
    bool service_given_up = false;
    int restarts = 0;
    bool restart_review_service() override {
        if (!service_given_up) return false;
        service_given_up = false;
        ++restarts;
        return true;
    }
    std::optional<review_service_address> service;
    std::optional<review_service_address> review_service() override { return service; }
};

class BridgeCalls : public ::testing::Test {
protected:
    fs::path dir = fs::path(::testing::TempDir()) / "bridge-downloads";
    memory_secrets secrets;
    memory_platform platform{dir};
    page_inbox inbox;
    drop_registry drops;
    host_bridge bridge{secrets, platform, inbox, drops};
    drop_registry::clock::time_point now{};

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }

    /// The answer of a call that answers at once (never a report: its answer comes later).
    bridge_answer call(std::string method, std::string path, std::optional<std::string> body = std::string(),
                       std::string origin = std::string(app_origin)) {
        bridge_answer got{0, {}, {}, {}};
        bridge.handle({std::move(method), std::move(path), std::move(origin), "", std::move(body)}, now,
                      [&got](bridge_answer a) { got = std::move(a); });
        return got;
    }
};

TEST_F(BridgeCalls, AnswersOnlyTheAppsOwnPageAndOnlyItsRoutes) {
    struct row {
        std::string method, path, origin;
        int status;
    };
    secrets.token = "t0ken";
    for (const row& r : {
             row{"GET", "/_host/secret/asset-token", "app://main", 200},
             row{"GET", "/_host/secret/asset-token", "http://127.0.0.1:8788", 403},
             row{"DELETE", "/_host/secret/asset-token", "null", 403},
             row{"GET", "/_host/secret/asset-token", "", 403},
             row{"GET", "/_host/nothing-here", "app://main", 404},
             row{"POST", "/_host/secret/asset-token", "app://main", 405},
         }) {
        EXPECT_EQ(call(r.method, r.path, std::string(), r.origin).status, r.status)
            << r.method << ' ' << r.path << " from " << r.origin;
    }
    EXPECT_EQ(secrets.token, "t0ken") << "a refused caller changed nothing";
}

TEST_F(BridgeCalls, StartsTheReviewServiceAgainOnlyWhenItWasGivenUpOn) {
    EXPECT_EQ(call("POST", "/_host/review-service/start").status, 409) << "a running service is left alone";
    platform.service_given_up = true;
    EXPECT_EQ(call("GET", "/_host/review-service/start").status, 405);
    EXPECT_EQ(call("POST", "/_host/review-service/start").status, 202);
    EXPECT_EQ(call("POST", "/_host/review-service/start").status, 409) << "a second press while it starts";
    EXPECT_EQ(platform.restarts, 1);
}

TEST_F(BridgeCalls, HandsTheReviewServicesAddressAndCredentialOnlyToTheAppsOwnPage) {
    EXPECT_EQ(call("GET", "/_host/review-service").status, 503) << "no service yet: nothing to hand out";
    platform.service = review_service_address{"http://127.0.0.1:41234", "0123abcd\"x"};
    const auto given = call("GET", "/_host/review-service");
    EXPECT_EQ(given.status, 200);
    EXPECT_EQ(given.content_type, "application/json; charset=utf-8");
    EXPECT_EQ(given.text, R"({"url":"http://127.0.0.1:41234","token":"0123abcd\"x"})");
    for (const char* origin : {"http://127.0.0.1:8788", "null", ""})
        EXPECT_EQ(call("GET", "/_host/review-service", std::string(), origin).status, 403) << origin;
    EXPECT_EQ(call("POST", "/_host/review-service").status, 405);
}

TEST_F(BridgeCalls, KeepsTheTokenInTheSecretStore) {
    EXPECT_EQ(call("GET", "/_host/secret/asset-token").status, 404);
    EXPECT_EQ(call("PUT", "/_host/secret/asset-token", "s3cret").status, 204);
    const auto read = call("GET", "/_host/secret/asset-token");
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.text, "s3cret");
    EXPECT_EQ(call("PUT", "/_host/secret/asset-token", std::nullopt).status, 413) << "a body over the limit";
    EXPECT_EQ(secrets.token, "s3cret");
    EXPECT_EQ(call("DELETE", "/_host/secret/asset-token").status, 204);
    EXPECT_FALSE(secrets.token);

    secrets.reachable = false;
    for (const char* method : {"GET", "PUT", "DELETE"})
        EXPECT_EQ(call(method, "/_host/secret/asset-token", "x").status, 503) << method;
}

TEST_F(BridgeCalls, ServesADroppedFileOnceAndHandsOverHeldMessages) {
    const std::string url = drops.add("/home/u/论文.docx", now);
    const auto first = call("GET", url);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.file, fs::path("/home/u/论文.docx"));
    EXPECT_EQ(call("GET", url).status, 404) << "a drop address is spent once read";

    (void)inbox.post(R"({"kind":"open-failed","name":"x.docx"})");
    const auto held = call("GET", "/_host/inbox");
    EXPECT_EQ(held.status, 200);
    EXPECT_EQ(held.text, R"([{"kind":"open-failed","name":"x.docx"}])");
}

TEST_F(BridgeCalls, PrintsAReportOnceAtATimeAndOpensOnlyWhatItMade) {
    EXPECT_EQ(call("POST", "/_host/report/pdf", "report.sh").status, 400);

    bridge_answer answer{0, {}, {}, {}};
    bridge.handle({"POST", "/_host/report/pdf", "app://main", "", "终稿.pdf"}, now,
                  [&answer](bridge_answer a) { answer = std::move(a); });
    EXPECT_EQ(answer.status, 0) << "answered when printing ends";
    EXPECT_EQ(call("POST", "/_host/report/pdf", "second.pdf").status, 409);
    platform.finish();
    ASSERT_EQ(answer.status, 200) << answer.text;
    EXPECT_NE(answer.text.find(R"("pages":2)"), std::string::npos) << answer.text;
    EXPECT_TRUE(fs::exists(dir / "终稿.pdf"));
    bridge_answer again{0, {}, {}, {}};
    bridge.handle({"POST", "/_host/report/pdf", "app://main", "", "终稿.pdf"}, now,
                  [&again](bridge_answer a) { again = std::move(a); });
    platform.finish();
    EXPECT_EQ(again.status, 200) << "printing is free again";
    EXPECT_TRUE(fs::exists(dir / "终稿 (1).pdf")) << "an existing report is never overwritten";

    EXPECT_EQ(call("POST", "/_host/report/open", "/home/u/.bashrc").status, 403);
    EXPECT_EQ(call("POST", "/_host/report/open", (dir / "终稿.pdf").string()).status, 204);
    EXPECT_EQ(platform.opened, std::vector<fs::path>{dir / "终稿.pdf"});
    platform.open_works = false;
    EXPECT_EQ(call("POST", "/_host/report/open", (dir / "终稿.pdf").string()).status, 500);
}

TEST_F(BridgeCalls, AReportThatFailsOrHasNoPageIsNoReport) {
    struct row {
        const char* name;
        std::string printed;
        bool fails;
        bool file_kept;
    };
    for (const row& r : {
             row{"empty.pdf", "%PDF-1.4 no pages", false, false},
             row{"failed.pdf", "%PDF-1.4 1 0 obj << /Type /Page >>", true, true},
         }) {
        platform.printed = r.printed;
        platform.print_fails = r.fails;
        bridge_answer answer{0, {}, {}, {}};
        bridge.handle({"POST", "/_host/report/pdf", "app://main", "", r.name}, now,
                      [&answer](bridge_answer a) { answer = std::move(a); });
        platform.finish();
        EXPECT_EQ(answer.status, 500) << r.name;
        EXPECT_EQ(answer.text, "生成 PDF 失败，请重试");
        EXPECT_EQ(fs::exists(dir / r.name), r.file_kept) << r.name;
        EXPECT_EQ(call("POST", "/_host/report/open", (dir / r.name).string()).status, 403) << r.name;
    }
}

}  // namespace
}  // namespace duskfern
