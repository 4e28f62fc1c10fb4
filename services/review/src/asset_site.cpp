#include "asset_site.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "asset_pack.hpp"

namespace review {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr std::string_view assets_prefix = "/v1/assets/";

bool valid_channel(std::string_view channel) {
    return !channel.empty() && channel.size() <= 32 && std::all_of(channel.begin(), channel.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

}  // namespace

std::string local_iso_time() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string out = text;
    if (out.size() >= 5) out.insert(out.size() - 2, ":");  // +0800 → +08:00
    return out;
}

std::expected<index_summary, std::string> index_asset_folder(const fs::path& root, std::string_view at) {
    const auto client_text = read_file_bytes(root / "client.json");
    if (!client_text) return std::unexpected((root / "client.json").string() + " 不存在：请写入最新客户端版本");
    const json client = json::parse(*client_text, nullptr, false);
    if (!client.is_object() || !client.contains("latest") || !client["latest"].is_string())
        return std::unexpected((root / "client.json").string() + " 应为含 latest 的 JSON 对象");

    const auto packs = read_pack_folder(root / "packs");
    if (!packs) return std::unexpected(packs.error());
    std::set<std::string> channels = {"stable", "beta"};
    for (const auto& p : *packs) channels.insert(p.channel);

    index_summary summary{packs->size(), {}};
    std::size_t stable_count = 0;
    for (const auto& channel : channels) {
        std::vector<const asset_pack*> offered;
        for (const auto& p : *packs)
            if (p.channel == channel || p.channel == "stable") offered.push_back(&p);
        json items = json::array();
        for (const asset_pack* p : newest_packs(offered)) {
            const auto bytes = read_file_bytes(root / "packs" / p->id / (p->version + ".json"));
            if (!bytes) return std::unexpected(bytes.error());
            items.push_back({{"id", p->id},
                             {"kind", p->kind},
                             {"name", p->name},
                             {"version", p->version},
                             {"size", bytes->size()},
                             {"sha256", sha256_hex(*bytes)},
                             {"notes", p->notes},
                             {"releasedAt", p->released_at}});
        }
        if (channel == "stable") stable_count = items.size();
        const json manifest = {{"items", std::move(items)}, {"at", at}};
        if (auto w = write_file_whole(root / ("manifest-" + channel + ".json"), manifest.dump(2) + "\n"); !w)
            return std::unexpected(w.error());
        summary.channels.push_back(channel);
    }
    const json health = {{"status", "ok"}, {"assets", stable_count}, {"client", client["latest"]}};
    if (auto w = write_file_whole(root / "health.json", health.dump() + "\n"); !w) return std::unexpected(w.error());
    return summary;
}

asset_site::asset_site(fs::path root, std::string token) : m_root(std::move(root)), m_token(std::move(token)) {}

http_response asset_site::file_answer(const fs::path& file, std::string_view missing) const {
    const auto bytes = read_file_bytes(file);
    if (!bytes) return error_response(404, "not_found", missing);
    return {200, *bytes, {{"Content-Type", "application/json; charset=utf-8"}}};
}

std::optional<http_response> asset_site::admit(const http_request& head) const {
    if (head.method == "OPTIONS" || m_token.empty() || bearer_matches(header(head, "authorization"), m_token))
        return std::nullopt;
    auto response = error_response(401, "unauthorized", "需要有效的访问令牌");
    response.headers.emplace_back("WWW-Authenticate", "Bearer");
    const auto origin = header(head, "origin");
    if (origin_allowed(origin)) {
        response.headers.emplace_back("Access-Control-Allow-Origin", origin);
        response.headers.emplace_back("Vary", "Origin");
    }
    response.headers.emplace_back("Cache-Control", "no-cache");
    return response;
}

http_response asset_site::handle(const http_request& request) const {
    if (auto refused = admit(request)) return std::move(*refused);
    const auto origin = header(request, "origin");
    http_response response;
    if (request.method == "OPTIONS") {
        response.status = 204;
        response.headers = {{"Access-Control-Allow-Methods", "GET, OPTIONS"},
                            {"Access-Control-Allow-Headers", "Accept, Authorization"},
                            {"Access-Control-Max-Age", "600"}};
    } else if (request.method != "GET") {
        response = error_response(405, "method", "资产服务只接受 GET");
        response.headers.emplace_back("Allow", "GET, OPTIONS");
    } else if (request.path == "/v1/health") {
        response = file_answer(m_root / "health.json", "资产目录尚未建立索引");
    } else if (request.path == "/v1/client/latest") {
        response = file_answer(m_root / "client.json", "没有客户端版本信息");
    } else if (request.path == "/v1/assets/manifest") {
        const auto it = request.params.find("channel");
        const std::string channel = it == request.params.end() ? "stable" : it->second;
        response = valid_channel(channel)
                       ? file_answer(m_root / ("manifest-" + channel + ".json"), "没有渠道 " + channel)
                       : error_response(404, "not_found", "没有渠道 " + channel);
    } else if (request.path.starts_with(assets_prefix)) {
        const std::string_view rest = std::string_view(request.path).substr(assets_prefix.size());
        const auto slash = rest.find('/');
        const auto id = rest.substr(0, slash);
        const auto version = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        response = valid_pack_id(id) && valid_pack_version(version)
                       ? file_answer(m_root / "packs" / std::string(id) / (std::string(version) + ".json"),
                                     "没有资产 " + std::string(id) + " " + std::string(version))
                       : error_response(404, "not_found", "没有这个资产：" + std::string(rest));
    } else {
        response = error_response(404, "not_found", "没有这个接口：" + request.path);
    }
    if (origin_allowed(origin)) {
        response.headers.emplace_back("Access-Control-Allow-Origin", origin);
        response.headers.emplace_back("Vary", "Origin");
    }
    response.headers.emplace_back("Cache-Control", "no-cache");
    return response;
}

}  // namespace review
