// The asset service and the review service's packs as real processes: a
// folder of packs indexed by the command, served over HTTP as the app asks
// for it, and packs handed to the review service, used, kept and rolled back.
// Every JSON answer is checked against the protocol's schema.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "asset_pack.hpp"
#include "service_process.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using review::testing::service_process;

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void write_all(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

/// The parts of JSON Schema the protocol uses: $ref, type, required, properties, items, pattern, enum.
class schema_check {
public:
    schema_check() : m_schema(json::parse(read_all(PROTOCOL_DIR "/assets.schema.json"))) {}

    /// Empty when `value` matches the definition `name`, else where it does not.
    std::string errors(const json& value, const std::string& name) const {
        std::string out;
        check(value, m_schema["definitions"][name], name, out);
        return out;
    }

private:
    void check(const json& v, const json& s, const std::string& at, std::string& out) const {
        if (s.contains("$ref")) {
            const std::string ref = s["$ref"];
            return check(v, m_schema["definitions"][ref.substr(ref.rfind('/') + 1)], at, out);
        }
        if (s.contains("type")) {
            const auto types = s["type"].is_array() ? s["type"] : json::array({s["type"]});
            bool any = false;
            for (const auto& t : types) any = any || is_type(v, t.get<std::string>());
            if (!any) out += at + ": expected " + s["type"].dump() + ", got " + v.dump().substr(0, 80) + "\n";
        }
        if (s.contains("enum") && std::find(s["enum"].begin(), s["enum"].end(), v) == s["enum"].end())
            out += at + ": not one of " + s["enum"].dump() + "\n";
        if (s.contains("pattern") && v.is_string() &&
            !std::regex_search(v.get<std::string>(), std::regex(s["pattern"].get<std::string>())))
            out += at + ": " + v.dump() + " does not match " + s["pattern"].get<std::string>() + "\n";
        if (v.is_object()) {
            const json required = s.value("required", json::array());
            for (const auto& key : required)
                if (!v.contains(key)) out += at + ": missing " + key.get<std::string>() + "\n";
            const json properties = s.value("properties", json::object());
            for (const auto& [key, sub] : properties.items())
                if (v.contains(key)) check(v[key], sub, at + "." + key, out);
        }
        if (v.is_array() && s.contains("items"))
            for (std::size_t k = 0; k < v.size(); ++k) check(v[k], s["items"], at + "[" + std::to_string(k) + "]", out);
    }

    static bool is_type(const json& v, const std::string& t) {
        return (t == "object" && v.is_object()) || (t == "array" && v.is_array()) || (t == "string" && v.is_string()) ||
               (t == "integer" && v.is_number_integer()) || (t == "number" && v.is_number()) ||
               (t == "boolean" && v.is_boolean()) || (t == "null" && v.is_null());
    }

    json m_schema;
};

/// A publisher's folder: the client release, the shipped 社会学 term list at
/// 2.8.0 and a newer one at 2.9.0 that knows 韦伯/威伯, and a beta pack.
struct publisher_folder {
    fs::path root;

    publisher_folder() {
        char name[] = "/tmp/duskfern-assets-XXXXXX";
        root = mkdtemp(name);
        write_all(root / "client.json", R"({"latest":"0.8.0","minSupported":"0.7.0","notes":"新版","url":""})");
        const json shipped = json::parse(read_all(REVIEW_DATA_DIR "/assets/packs/kb-sh/2.8.0.json"));
        write_all(root / "packs/kb-sh/2.8.0.json", shipped.dump());
        write_all(root / "packs/kb-sh/2.9.0.json", newer_kb().dump());
        json beta = newer_kb();
        beta["id"] = "kb-trial";
        beta["version"] = "0.1.0";
        beta["channel"] = "beta";
        beta["files"] = {{"disciplines/trial.json", {{"discipline", "试验学"}}}};
        write_all(root / "packs/kb-trial/0.1.0.json", beta.dump());
    }
    ~publisher_folder() { fs::remove_all(root); }

    static json newer_kb() {
        json pack = json::parse(read_all(REVIEW_DATA_DIR "/assets/packs/kb-sh/2.8.0.json"));
        pack["version"] = "2.9.0";
        pack["files"]["disciplines/shehuixue.json"]["termGroups"].push_back({{"forms", {"韦伯", "威伯"}}});
        return pack;
    }

    int index() const {
        service_process command({"--index", root.string()}, false);
        return command.wait_exit();
    }
};

httplib::Headers with_origin(std::string origin) { return {{"Origin", std::move(origin)}}; }

class asset_service : public ::testing::Test {
protected:
    publisher_folder folder;
    schema_check schema;
};

TEST_F(asset_service, answers_the_protocol_from_an_indexed_folder) {
    ASSERT_EQ(folder.index(), 0);
    service_process service({"--serve-assets", folder.root.string(), "--port", "0"});
    ASSERT_GT(service.port, 0) << service.output;
    httplib::Client client("127.0.0.1", service.port);

    struct row {
        const char* path;
        const char* definition;  // empty: not JSON
        int status;
    };
    const row table[] = {
        {"/v1/health", "Health", 200},
        {"/v1/client/latest", "ClientRelease", 200},
        {"/v1/assets/manifest?channel=stable", "Manifest", 200},
        {"/v1/assets/manifest?channel=beta", "Manifest", 200},
        {"/v1/assets/kb-sh/2.9.0", "Pack", 200},
        {"/v1/assets/kb-sh/9.9.9", "ErrorAnswer", 404},
        {"/v1/assets/manifest?channel=nightly", "ErrorAnswer", 404},
        {"/v1/assets/manifest?channel=..%2Fclient", "ErrorAnswer", 404},
        {"/v1/assets/..%2Fclient.json/1", "ErrorAnswer", 404},
        {"/v1/nothing", "ErrorAnswer", 404},
    };
    for (const auto& r : table) {
        const auto res = client.Get(r.path, with_origin("app://main"));
        ASSERT_TRUE(res) << r.path;
        EXPECT_EQ(res->status, r.status) << r.path;
        EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "app://main") << r.path;
        EXPECT_EQ(schema.errors(json::parse(res->body), r.definition), "") << r.path;
    }

    const auto stable = json::parse(client.Get("/v1/assets/manifest?channel=stable")->body);
    ASSERT_EQ(stable["items"].size(), 1u) << "the newest version of each id, beta packs left out";
    EXPECT_EQ(stable["items"][0]["version"], "2.9.0");
    EXPECT_EQ(json::parse(client.Get("/v1/health")->body)["assets"], 1);
    EXPECT_EQ(json::parse(client.Get("/v1/client/latest")->body)["latest"], "0.8.0");
    const auto beta = json::parse(client.Get("/v1/assets/manifest?channel=beta")->body);
    EXPECT_EQ(beta["items"].size(), 2u) << "beta offers its own packs and the stable ones";

    // The download is exactly what the manifest describes.
    const auto item = stable["items"][0];
    const auto bytes = client.Get("/v1/assets/kb-sh/2.9.0")->body;
    EXPECT_EQ(bytes.size(), item["size"].get<std::size_t>());
    EXPECT_EQ(review::sha256_hex(bytes), item["sha256"]);

    // Pages elsewhere cannot read the answers; writes are refused.
    EXPECT_EQ(client.Get("/v1/health", with_origin("https://elsewhere.example"))
                  ->get_header_value("Access-Control-Allow-Origin"),
              "");
    EXPECT_EQ(client.Post("/v1/health", "", "application/json")->status, 405);
}

TEST_F(asset_service, serves_a_tampered_pack_whose_digest_no_longer_matches) {
    ASSERT_EQ(folder.index(), 0);
    write_all(folder.root / "packs/kb-sh/2.9.0.json", read_all(folder.root / "packs/kb-sh/2.9.0.json") + " ");
    service_process service({"--serve-assets", folder.root.string(), "--port", "0"});
    httplib::Client client("127.0.0.1", service.port);
    const auto item = json::parse(client.Get("/v1/assets/manifest?channel=stable")->body)["items"][0];
    EXPECT_NE(review::sha256_hex(client.Get("/v1/assets/kb-sh/2.9.0")->body), item["sha256"]);
}

TEST_F(asset_service, offers_an_empty_channel_as_no_items) {
    fs::remove_all(folder.root / "packs/kb-sh");
    ASSERT_EQ(folder.index(), 0);
    service_process service({"--serve-assets", folder.root.string(), "--port", "0"});
    httplib::Client client("127.0.0.1", service.port);
    const auto res = client.Get("/v1/assets/manifest?channel=stable");
    ASSERT_EQ(res->status, 200);
    const auto manifest = json::parse(res->body);
    EXPECT_EQ(schema.errors(manifest, "Manifest"), "");
    EXPECT_TRUE(manifest["items"].empty());
    EXPECT_EQ(json::parse(client.Get("/v1/health")->body)["assets"], 0);
}

TEST_F(asset_service, index_refuses_a_pack_filed_under_another_version_naming_it) {
    write_all(folder.root / "packs/kb-sh/3.0.0.json", publisher_folder::newer_kb().dump());
    service_process command({"--index", folder.root.string()}, false);
    EXPECT_EQ(command.wait_exit(), 1);
    EXPECT_NE(command.output.find("kb-sh/3.0.0.json"), std::string::npos) << command.output;
}

TEST_F(asset_service, asks_for_the_token_when_one_is_set) {
    ASSERT_EQ(folder.index(), 0);
    write_all(folder.root.string() + ".token", "s3cret token\n");
    service_process service(
        {"--serve-assets", folder.root.string(), "--port", "0", "--token-file", folder.root.string() + ".token"});
    ASSERT_GT(service.port, 0) << service.output;
    httplib::Client client("127.0.0.1", service.port);
    struct row {
        const char* authorization;
        int status;
    };
    for (const auto& r : {row{"", 401}, row{"Bearer wrong", 401}, row{"Bearer  s3cret token", 401},
                          row{"s3cret token", 401}, row{"Bearer s3cret token", 200}}) {
        httplib::Headers headers = with_origin("app://main");
        if (*r.authorization) headers.emplace("Authorization", r.authorization);
        for (const char* path : {"/v1/health", "/v1/assets/manifest?channel=stable", "/v1/assets/kb-sh/2.9.0"}) {
            const auto res = client.Get(path, headers);
            EXPECT_EQ(res->status, r.status) << path << " with «" << r.authorization << "»";
            // A refusal is readable by the app, so it can show why.
            EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "app://main");
        }
    }
    // The preflight carries no credentials and must pass, naming the header it allows.
    httplib::Headers preflight = with_origin("app://main");
    preflight.emplace("Access-Control-Request-Headers", "authorization");
    const auto res = client.Options("/v1/health", preflight);
    EXPECT_EQ(res->status, 204);
    EXPECT_NE(res->get_header_value("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
    fs::remove(folder.root.string() + ".token");
}

/// The review service with a user folder of its own, started with a credential as the app starts it:
/// installing and reviewing change state, which a service without one refuses.
struct review_service {
    static constexpr const char* credential = "0123456789abcdef0123456789abcdef";
    fs::path user;
    fs::path token_file;
    std::unique_ptr<service_process> proc;

    review_service() {
        char name[] = "/tmp/duskfern-user-packs-XXXXXX";
        user = mkdtemp(name);
        token_file = user.string() + ".token";
        write_all(token_file.string(), credential);
        restart();
    }
    ~review_service() {
        proc.reset();
        fs::remove_all(user);
        fs::remove(token_file);
    }
    void restart() {
        proc.reset();
        proc = std::make_unique<service_process>(std::vector<std::string>{"--port", "0", "--data", REVIEW_DATA_DIR,
                                                                          "--user-packs", user.string(), "--token-file",
                                                                          token_file.string()});
    }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", proc->port);
        c.set_bearer_token_auth(credential);
        return c;
    }

    httplib::Result install(const std::string& id, const std::string& version, const std::string& bytes,
                            std::string digest = "") {
        httplib::Headers headers = with_origin("app://main");
        headers.emplace("X-Pack-SHA256", digest.empty() ? review::sha256_hex(bytes) : digest);
        return client().Put("/v1/packs/" + id + "/" + version, headers, bytes, "application/octet-stream");
    }

    /// The listing's entry for a pack, and the health answer's for the same pack.
    std::pair<json, json> counts_of(const std::string& id) {
        const auto listing = json::parse(client().Get("/v1/packs")->body);
        const auto health = json::parse(client().Get("/v1/health")->body);
        std::pair<json, json> found;
        for (const auto& p : listing["packs"])
            if (p["id"] == id) found.first = p;
        for (const auto& p : health["assets"])
            if (p["id"] == id) found.second = p;
        return found;
    }

    std::string version_in_use(const std::string& id) {
        const auto listing = json::parse(client().Get("/v1/packs")->body);
        for (const auto& p : listing["packs"])
            if (p["id"] == id) return p["version"];
        return "";
    }

    /// The term-variant quotes of a 社会学 review of `text`.
    std::vector<std::string> term_findings(const std::string& text) {
        const json body = {
            {"docId", "t-1-1"},
            {"config",
             {{"discipline", "review-xw"},
              {"disciplineName", "社会学"},
              {"baseline", "t2-master"},
              {"reportFormat", "GB/T 7714-2015"},
              {"language", "zh"},
              {"target", "硕士"}}},
            {"assets", {{{"id", "review-xw"}, {"version", "2.5.0"}}, {{"id", "t2-master"}, {"version", "1.0.0"}}}},
            {"paragraphs", {{{"i", 0}, {"chapter", "第一章 绪论"}, {"text", text}}}},
            {"stats", {{"words", 100}, {"chapters", 1}, {"references", 0}}}};
        auto c = client();
        const auto submitted = c.Post("/v1/reviews", body.dump(), "application/json");
        const auto id = json::parse(submitted->body)["id"].get<std::string>();
        for (int k = 0; k < 200; ++k) {
            const auto status = json::parse(c.Get("/v1/reviews/" + id)->body);
            if (status["status"] == "done") {
                std::vector<std::string> quotes;
                for (const auto& issue : status["result"]["issues"])
                    if (issue["evidence"].value("rule", "") == "term-variant")
                        quotes.push_back(issue["location"]["quote"]);
                last_meta = status["result"]["meta"];
                return quotes;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }
    json last_meta;
};

const std::string weber_text =
    "韦伯认为科层制是现代社会的基本组织形式，韦伯的论述影响深远，而威伯的译名只在少数译本中出现。";

TEST(review_packs, an_installed_pack_is_used_kept_across_a_restart_and_rolled_back) {
    schema_check schema;
    review_service service;
    ASSERT_GT(service.proc->port, 0) << service.proc->output;
    EXPECT_TRUE(service.term_findings(weber_text).empty()) << "the shipped list does not know 韦伯/威伯";
    const auto [shipped, shipped_health] = service.counts_of("kb-sh");
    const auto [norm, norm_health] = service.counts_of("norm-gbt7714");
    EXPECT_EQ(norm["rules"], 7) << "rules/references.json holds seven rules";
    EXPECT_EQ(norm_health["rules"], 7);

    const auto pack = publisher_folder::newer_kb().dump();
    const auto res = service.install("kb-sh", "2.9.0", pack);
    ASSERT_EQ(res->status, 200) << res->body;
    // The counts follow the pack in use: one term group more, no rule.
    const auto [installed, installed_health] = service.counts_of("kb-sh");
    EXPECT_EQ(installed["termGroups"], shipped["termGroups"].get<int>() + 1) << shipped;
    EXPECT_EQ(installed_health["termGroups"], installed["termGroups"]);
    EXPECT_EQ(installed["rules"], 0);
    EXPECT_EQ(schema.errors(json::parse(res->body), "PacksInUse"), "");
    EXPECT_EQ(service.version_in_use("kb-sh"), "2.9.0");
    EXPECT_EQ(service.term_findings(weber_text).size(), 1u);
    EXPECT_NE(service.last_meta["assets"].dump().find(R"("version":"2.9.0")"), std::string::npos)
        << "the review names the pack versions it used: " << service.last_meta.dump();
    EXPECT_TRUE(fs::exists(service.user / "kb-sh/2.9.0.json"));
    EXPECT_TRUE(fs::exists(REVIEW_DATA_DIR "/assets/packs/kb-sh/2.8.0.json")) << "shipped packs stay as they are";

    service.restart();
    EXPECT_EQ(service.version_in_use("kb-sh"), "2.9.0");
    EXPECT_EQ(service.term_findings(weber_text).size(), 1u);

    const auto removed = service.client().Delete("/v1/packs/kb-sh");
    ASSERT_EQ(removed->status, 200) << removed->body;
    EXPECT_EQ(service.version_in_use("kb-sh"), "2.8.0");
    EXPECT_TRUE(service.term_findings(weber_text).empty());
    EXPECT_FALSE(fs::exists(service.user / "kb-sh"));
    EXPECT_EQ(service.client().Delete("/v1/packs/kb-sh")->status, 404);
}

TEST(review_packs, refuses_a_pack_it_cannot_use_and_changes_nothing) {
    schema_check schema;
    review_service service;
    json overlapping = publisher_folder::newer_kb();
    overlapping["files"]["disciplines/shehuixue.json"]["termGroups"].push_back({{"forms", {"韦伯", "韦伯学派"}}});
    json claims_other_files = publisher_folder::newer_kb();
    claims_other_files["files"]["lexicon/terms.json"] = {{"groups", json::array()}};
    const std::string good = publisher_folder::newer_kb().dump();
    json not_newer = publisher_folder::newer_kb();
    not_newer["version"] = "2.8.0";
    struct row {
        const char* name;
        std::string version, bytes, digest;
        int status;
        const char* message_part;
    };
    const row table[] = {
        {"a digest that does not match", "2.9.0", good, std::string(64, '0'), 422, "SHA-256 校验失败"},
        {"a term list the loader refuses", "2.9.0", overlapping.dump(), "", 422, "disciplines/shehuixue.json"},
        {"a file another pack provides", "2.9.0", claims_other_files.dump(), "", 422, "lexicon/terms.json"},
        {"bytes that are no pack", "2.9.0", "not json", "", 422, "kb-sh/2.9.0.json"},
        {"a version other than its own", "3.0.0", good, "", 422, "kb-sh/3.0.0.json"},
        {"a version not above the shipped one", "2.8.0", not_newer.dump(), "", 409, "2.8.0"},
    };
    for (const auto& r : table) {
        const auto res = service.install("kb-sh", r.version, r.bytes, r.digest);
        ASSERT_TRUE(res) << r.name;
        EXPECT_EQ(res->status, r.status) << r.name << ": " << res->body;
        const auto answer = json::parse(res->body);
        EXPECT_EQ(schema.errors(answer, "ErrorAnswer"), "") << r.name;
        EXPECT_NE(answer["message"].get<std::string>().find(r.message_part), std::string::npos)
            << r.name << ": " << answer["message"];
        EXPECT_EQ(service.version_in_use("kb-sh"), "2.8.0") << r.name;
    }
    EXPECT_TRUE(fs::is_empty(service.user) || !fs::exists(service.user / "kb-sh"));
}

/// A school's own format pack, as its asset service would publish it.
json school_format_pack(bool with_clause = true) {
    json body = {{"eastAsiaFont", "宋体"}, {"sizePt", 12}, {"line", {{"rule", "auto"}, {"value", 1.5}}}};
    if (with_clause) body["clause"] = "第 3.2 条";
    return {{"kind", "format"},
            {"id", "format-test-school"},
            {"version", "1.0.0"},
            {"name", "测试学院学位论文格式"},
            {"notes", "测试用"},
            {"releasedAt", "2026-12-17"},
            {"files",
             {{"formats/format-test-school.json",
               {{"school", "测试学院"},
                {"regulation", "测试学院学位论文撰写规范"},
                {"year", "2026"},
                {"source", "测试"},
                {"roles", {{"body", body}}}}}}}};
}

TEST(review_packs, a_format_pack_installs_and_its_school_checks_the_format) {
    schema_check schema;
    review_service service;
    ASSERT_GT(service.proc->port, 0) << service.proc->output;
    const auto refused = service.install("format-test-school", "1.0.0", school_format_pack(false).dump());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 422) << refused->body;
    EXPECT_NE(refused->body.find("formats/format-test-school.json"), std::string::npos) << refused->body;
    EXPECT_EQ(service.version_in_use("format-test-school"), "");

    const auto res = service.install("format-test-school", "1.0.0", school_format_pack().dump());
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(schema.errors(json::parse(res->body), "PacksInUse"), "");
    EXPECT_EQ(service.version_in_use("format-test-school"), "1.0.0");

    const std::string text = "本研究以问卷数据考察短视频使用与新闻信任的关系，结果表明二者显著相关。";
    json props = {{"eastAsiaFont", "楷体"},
                  {"asciiFont", nullptr},
                  {"sizePt", 10.5},
                  {"bold", false},
                  {"italic", false},
                  {"align", "both"},
                  {"line", {{"rule", "auto"}, {"value", 1}}}};
    json body = {{"docId", "t-1-2"},
                 {"config",
                  {{"discipline", "review-xw"},
                   {"disciplineName", "新闻传播学"},
                   {"baseline", "t2-master"},
                   {"reportFormat", "GB/T 7714-2015"},
                   {"language", "zh"},
                   {"target", "硕士"},
                   {"formatPack", "format-test-school"}}},
                 {"assets", {{{"id", "review-xw"}, {"version", "2.5.0"}}, {{"id", "t2-master"}, {"version", "1.0.0"}}}},
                 {"paragraphs",
                  {{{"i", 0}, {"chapter", "第一章 绪论"}, {"text", "第一章 绪论"}},
                   {{"i", 1}, {"chapter", "第一章 绪论"}, {"text", text}},
                   {{"i", 2}, {"chapter", "第一章 绪论"}, {"text", text}}}},
                 {"stats", {{"words", 60}, {"chapters", 1}, {"references", 0}}},
                 {"format",
                  {{"v", 1},
                   {"props", {props}},
                   {"sections", json::array()},
                   {"paragraphs", {{{"i", 0}, {"p", 0}}, {{"i", 1}, {"p", 0}}, {{"i", 2}, {"p", 0}}}}}}};
    auto c = service.client();
    const auto submitted = c.Post("/v1/reviews", body.dump(), "application/json");
    ASSERT_EQ(submitted->status, 202) << submitted->body;
    const auto id = json::parse(submitted->body)["id"].get<std::string>();
    json result;
    for (int k = 0; k < 200 && result.is_null(); ++k) {
        const auto status = json::parse(c.Get("/v1/reviews/" + id)->body);
        if (status["status"] == "done") result = status["result"];
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(result.is_null());
    std::vector<json> format_issues;
    for (const auto& issue : result["issues"])
        if (issue.value("group", "") == "格式") format_issues.push_back(issue);
    ASSERT_EQ(format_issues.size(), 1u) << result["issues"].dump();
    EXPECT_EQ(format_issues[0]["title"], "正文应为小四号宋体、1.5 倍行距；此处为五号楷体、单倍行距");
    EXPECT_EQ(format_issues[0]["count"], 2);
    EXPECT_EQ(format_issues[0]["evidence"]["clause"], "依据：《测试学院学位论文撰写规范》第 3.2 条");
    EXPECT_EQ(format_issues[0]["dimension"], "写作规范");
    EXPECT_EQ(result["meta"]["structure"]["source"], "text+styles");

    body["config"]["formatPack"] = "format-no-such-school";
    const auto unknown = c.Post("/v1/reviews", body.dump(), "application/json");
    EXPECT_EQ(unknown->status, 422) << unknown->body;
    body["config"]["formatPack"] = "format-test-school";
    body["format"]["props"][0]["sizePt"] = "五号";
    const auto malformed = c.Post("/v1/reviews", body.dump(), "application/json");
    EXPECT_EQ(malformed->status, 422) << malformed->body;
    EXPECT_NE(malformed->body.find("format.props[0].sizePt"), std::string::npos) << malformed->body;
}

}  // namespace
