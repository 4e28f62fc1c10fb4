#include "api.hpp"

#include <re2/re2.h>

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "engine.hpp"
#include "request_notices.hpp"

namespace review {

namespace {

using json = nlohmann::json;

constexpr std::string_view reviews_prefix = "/v1/reviews";
constexpr std::string_view packs_path = "/v1/packs";
constexpr std::string_view proof_path = "/v1/proof";

bool changes_state(std::string_view method) { return method == "POST" || method == "PUT" || method == "DELETE"; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '%') {
            out.push_back(text[k]);
            continue;
        }
        if (k + 2 >= text.size()) return std::nullopt;
        const int hi = hex_value(text[k + 1]), lo = hex_value(text[k + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        k += 2;
    }
    return out;
}

// The review pack and baseline a submission names; the app sends the review
// asset first and the baseline second, but the order is not relied on.
struct chosen_assets {
    const loaded_pack* pack = nullptr;
    const baseline* base = nullptr;
};

std::expected<chosen_assets, request_error> choose_assets(const submission& s, const asset_library& assets) {
    chosen_assets chosen;
    for (const auto& a : s.assets) {
        if (!chosen.pack) chosen.pack = assets.find_pack(a.id, a.version);
        if (!chosen.base && a.id == s.config.baseline) chosen.base = assets.find_baseline(a.id, a.version);
    }
    if (!chosen.pack) {
        const auto named =
            s.assets.empty() ? std::string("（未指定）") : s.assets.front().id + " " + s.assets.front().version;
        return std::unexpected(request_error{422, "unknown_asset", "评审服务未安装评审包 " + named});
    }
    if (!chosen.base)
        return std::unexpected(request_error{422, "unknown_asset", "评审服务未安装基线 " + s.config.baseline});
    if (!s.config.format_pack.empty() && !chosen.pack->pack.files.contains("formats/" + s.config.format_pack + ".json"))
        return std::unexpected(request_error{422, "unknown_asset", "评审服务未安装格式规范包 " + s.config.format_pack});
    return chosen;
}

long long estimate_ms(const submission& s) {
    std::size_t bytes = 0;
    for (const auto& p : s.paragraphs) bytes += p.text.size();
    return 300 + static_cast<long long>(bytes / 2000);
}

}  // namespace

bool origin_allowed(std::string_view origin) {
    if (origin == "app://main") return true;
    static const RE2 loopback_page(R"(https?://(?:127\.0\.0\.1|localhost|\[::1\])(?::\d{1,5})?)");
    return RE2::FullMatch(origin, loopback_page);
}

bool origin_rules::allows(std::string_view origin) const {
    if (origin == "app://main") return true;
    if (loopback_pages && origin_allowed(origin)) return true;
    for (const auto& rule : named) {
        if (origin == rule) return true;
        // "http://127.0.0.1:*": that scheme and host on any port.
        if (rule.ends_with(":*")) {
            const std::string_view stem = std::string_view(rule).substr(0, rule.size() - 1);
            if (origin.starts_with(stem) && origin.size() > stem.size() && origin.size() <= stem.size() + 5 &&
                origin.substr(stem.size()).find_first_not_of("0123456789") == std::string_view::npos)
                return true;
        }
    }
    return false;
}

bool valid_challenge(std::string_view challenge) {
    return challenge.size() >= 32 && challenge.size() <= 128 &&
           challenge.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

bool host_allowed(std::string_view host, int port) {
    for (std::string_view name : {"127.0.0.1", "localhost", "[::1]"}) {
        if (host == name) return true;
        if (host.starts_with(name) && host.substr(name.size()) == ":" + std::to_string(port)) return true;
    }
    return false;
}

bool bearer_matches(std::string_view authorization, std::string_view token) {
    static constexpr std::string_view scheme = "Bearer ";
    if (authorization.size() != scheme.size() + token.size() || !authorization.starts_with(scheme)) return false;
    unsigned char diff = 0;
    for (std::size_t k = 0; k < token.size(); ++k)
        diff |= static_cast<unsigned char>(authorization[scheme.size() + k] ^ token[k]);
    return diff == 0;
}

std::string header(const http_request& r, std::string_view name) {
    const auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string() : it->second;
}

http_response error_response(int status, std::string_view code, std::string_view message) {
    return {status,
            json{{"code", code}, {"message", message}}.dump(),
            {{"Content-Type", "application/json; charset=utf-8"}}};
}

review_api::review_api(job_store& jobs, pack_store& store, int port) : m_jobs(jobs), m_store(store), m_port(port) {}

std::optional<http_response> review_api::admit(const http_request& head, std::size_t declared) const {
    const auto host = header(head, "host");
    if (!host.empty() && !host_allowed(host, m_port))
        return error_response(403, "forbidden_host", "评审服务只接受发往本机的请求");
    const auto origin = header(head, "origin");
    if (!origin.empty() && !m_origins.allows(origin))
        return error_response(403, "forbidden_origin", "评审服务不接受来自 " + origin + " 的请求");
    std::optional<http_response> refused;
    // The proof is asked for before the caller trusts the service with its credential.
    const bool asks_proof = head.method == "GET" && head.path == proof_path;
    if (!m_token.empty() && head.method != "OPTIONS" && !asks_proof &&
        !bearer_matches(header(head, "authorization"), m_token)) {
        refused = error_response(401, "unauthorized", "评审服务需要本应用的访问凭据");
        refused->headers.emplace_back("WWW-Authenticate", "Bearer");
    } else if (m_token.empty() && m_changes_need_credential && changes_state(head.method)) {
        refused = error_response(401, "no_credential",
                                 "评审服务没有设置访问凭据，不接受提交评审或更改评审包：启动时用 --token-file 文件、"
                                 "--token-stdin 或环境变量 DUSKFERN_REVIEW_TOKEN 设置凭据，请求带上 "
                                 "Authorization: Bearer 凭据");
        refused->headers.emplace_back("WWW-Authenticate", "Bearer");
    } else if (head.method == "POST" && head.path == reviews_prefix) {
        // A full queue refuses before the body is read, let alone parsed.
        if (const auto room = m_jobs.check_room(header(head, "idempotency-key"), declared); !room)
            refused = error_response(room.error().status, room.error().code, room.error().message);
    }
    // The app must be able to read these refusals too, or it only sees a network error.
    if (refused && !origin.empty()) {
        refused->headers.emplace_back("Access-Control-Allow-Origin", origin);
        refused->headers.emplace_back("Vary", "Origin");
    }
    return refused;
}

http_response review_api::handle(const http_request& request) const {
    if (auto refused = admit(request, request.body.size())) return std::move(*refused);
    const auto origin = header(request, "origin");

    http_response response;
    if (request.method == "OPTIONS") {
        response.status = 204;
        response.headers = {
            {"Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS"},
            {"Access-Control-Allow-Headers", "Authorization, Content-Type, Idempotency-Key, X-Pack-SHA256"},
            {"Access-Control-Max-Age", "600"}};
    } else if (request.path == reviews_prefix) {
        response = request.method == "POST" ? submit(request) : error_response(405, "method", "这个地址只接受 POST");
        if (response.status == 405) response.headers.emplace_back("Allow", "POST, OPTIONS");
    } else if (request.path.starts_with(std::string(reviews_prefix) + "/")) {
        response = request.method == "GET" ? status(std::string_view(request.path).substr(reviews_prefix.size() + 1))
                                           : error_response(405, "method", "这个地址只接受 GET");
        if (response.status == 405) response.headers.emplace_back("Allow", "GET, OPTIONS");
    } else if (request.path == "/v1/health" && request.method == "GET") {
        response = health();
    } else if (request.path == proof_path && request.method == "GET") {
        response = proof(request);
    } else if (request.path == packs_path || request.path.starts_with(std::string(packs_path) + "/")) {
        response = packs(request);
    } else {
        response = error_response(404, "not_found", "没有这个接口：" + request.method + " " + request.path);
    }
    if (!origin.empty()) {
        response.headers.emplace_back("Access-Control-Allow-Origin", origin);
        response.headers.emplace_back("Vary", "Origin");
    }
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

http_response review_api::submit(const http_request& request) const {
    const auto key = header(request, "idempotency-key");
    // A full queue refuses before the body is parsed, which would briefly hold it twice over.
    if (const auto room = m_jobs.check_room(key, request.body.size()); !room)
        return error_response(room.error().status, room.error().code, room.error().message);
    auto parsed = parse_submission(request.body);
    if (!parsed) return error_response(parsed.error().status, parsed.error().code, parsed.error().message);
    const auto chosen = choose_assets(*parsed, *m_store.current());
    if (!chosen) return error_response(chosen.error().status, chosen.error().code, chosen.error().message);
    const auto eta = estimate_ms(*parsed);
    const auto accepted = m_jobs.create(key, std::move(*parsed), eta, request.body.size());
    if (!accepted) return error_response(accepted.error().status, accepted.error().code, accepted.error().message);
    const int code = accepted->repeated ? 200 : 202;
    const std::pair<std::string, std::string> content_type{"Content-Type", "application/json; charset=utf-8"};
    if (m_answer_wait.count() > 0) {
        if (auto ended = m_jobs.ended_status_json(accepted->id, m_answer_wait)) {
            // The status answer as it is (the result is spliced in as serialised once), with the estimate.
            ended->insert(1, "\"etaMs\":" + std::to_string(accepted->eta_ms) + ",");
            return {code, std::move(*ended), {content_type}};
        }
    }
    return {code, json{{"id", accepted->id}, {"etaMs", accepted->eta_ms}, {"status", "queued"}}.dump(), {content_type}};
}

http_response review_api::status(std::string_view encoded_id) const {
    const auto id = percent_decode(encoded_id);
    auto answer = id ? m_jobs.status_json(*id) : std::nullopt;
    if (!answer) return error_response(404, "unknown_review", "评审任务不存在或已过期");
    return {200, std::move(*answer), {{"Content-Type", "application/json; charset=utf-8"}}};
}

http_response review_api::proof(const http_request& request) const {
    if (m_token.empty()) return error_response(404, "no_credential", "评审服务没有设置访问凭据，无从证明");
    const auto challenge = request.params.find("challenge");
    if (challenge == request.params.end() || !valid_challenge(challenge->second))
        return error_response(400, "bad_challenge", "challenge 须为 32 到 128 位十六进制数");
    return {200,
            json{{"proof", owner_proof(m_token, m_port, challenge->second)}}.dump(),
            {{"Content-Type", "application/json; charset=utf-8"}}};
}

http_response review_api::health() const {
    const auto library = m_store.current();
    json packs = json::array(), baselines = json::array(), in_use = json::array();
    for (const auto& [key, p] : library->packs)
        packs.push_back({{"id", p->pack.id}, {"version", p->pack.version}, {"rules", p->pack.rules.size()}});
    for (const auto& [key, b] : library->baselines) baselines.push_back({{"id", b.id}, {"version", b.version}});
    for (const auto& a : library->in_use)
        in_use.push_back({{"id", a.id},
                          {"version", a.version},
                          {"kind", a.kind},
                          {"name", a.name},
                          {"rules", a.rules},
                          {"termGroups", a.term_groups}});
    return {200,
            json{{"status", "ok"}, {"packs", packs}, {"baselines", baselines}, {"assets", in_use}}.dump(),
            {{"Content-Type", "application/json; charset=utf-8"}}};
}

http_response review_api::packs(const http_request& request) const {
    const auto listing = [&] {
        return http_response{200, m_store.listing().dump(), {{"Content-Type", "application/json; charset=utf-8"}}};
    };
    const auto rest =
        request.path.size() > packs_path.size() ? request.path.substr(packs_path.size() + 1) : std::string();
    const auto slash = rest.find('/');
    std::expected<void, request_error> done;
    if (rest.empty() && request.method == "GET") {
        return listing();
    } else if (slash != std::string::npos && request.method == "PUT") {
        done = m_store.install(rest.substr(0, slash), rest.substr(slash + 1), header(request, "x-pack-sha256"),
                               request.body);
    } else if (!rest.empty() && slash == std::string::npos && request.method == "DELETE") {
        done = m_store.remove(rest);
    } else {
        auto answer = error_response(405, "method",
                                     "评审包接口：GET /v1/packs、PUT /v1/packs/{id}/{version}、DELETE /v1/packs/{id}");
        answer.headers.emplace_back("Allow", "GET, PUT, DELETE, OPTIONS");
        return answer;
    }
    if (!done) return error_response(done.error().status, done.error().code, done.error().message);
    return listing();
}

void run_job(const queued_job& job, const asset_library& assets, job_store& jobs, std::string_view today) {
    try {
        const submission& s = *job.work;
        const auto chosen = choose_assets(s, assets);
        if (!chosen) {
            jobs.fail(job.id, chosen.error().message);
            return;
        }
        jobs.report_progress(job.id, 2, "解析段落");
        document doc = build_document(s.paragraphs);
        if (s.format) attach_format(doc, *s.format);
        review_input input{&doc,
                           chosen->pack,
                           chosen->base,
                           {review_discipline(s.config), s.config.target, s.config.report_format, s.config.language,
                            std::string(today), s.config.format_pack},
                           request_notices(s.config, chosen->pack->pack)};
        const auto result = run_review(
            input, [&](int percent, std::string_view phase) { jobs.report_progress(job.id, percent, phase); });
        jobs.finish(job.id, result.dump(-1, ' ', false, json::error_handler_t::replace));
    } catch (const std::exception& e) {
        // A rule that throws fails its job, never the service.
        jobs.fail(job.id, std::string("评审出错：") + e.what());
    }
}

std::string local_date() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

}  // namespace review
