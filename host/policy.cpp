#include "policy.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

namespace duskfern {
namespace {

bool starts_with_ci(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

std::string random_token() {
    std::random_device device;
    std::array<std::uint32_t, 4> words{};
    for (auto& w : words) w = device();
    char buffer[33];
    std::snprintf(buffer, sizeof buffer, "%08x%08x%08x%08x", words[0], words[1], words[2], words[3]);
    return buffer;
}

}  // namespace

std::optional<std::string> app_path(std::string_view uri) {
    const std::string prefix = std::string(app_origin) + "/";
    if (uri == app_origin) return std::string("/");
    if (!starts_with_ci(uri, prefix)) return std::nullopt;
    std::string_view rest = uri.substr(prefix.size() - 1);
    rest = rest.substr(0, rest.find_first_of("?#"));
    return std::string(rest);
}

navigation_verdict decide_navigation(std::string_view uri) {
    if (app_path(uri)) return navigation_verdict::load;
    if (starts_with_ci(uri, "blob:" + std::string(app_origin) + "/")) return navigation_verdict::download;
    return navigation_verdict::refuse;
}

void external_open_gate::user_acted(time_point now) { m_action = now; }

bool external_open_gate::try_open(time_point now) {
    if (!m_action || now - *m_action > action_lifetime) return false;
    while (!m_opened.empty() && now - m_opened.front() >= std::chrono::seconds(1)) m_opened.pop_front();
    if (m_opened.size() >= static_cast<std::size_t>(max_per_second)) return false;
    m_action.reset();
    m_opened.push_back(now);
    return true;
}

bool external_open_allowed(std::string_view uri) {
    return starts_with_ci(uri, "http://") || starts_with_ci(uri, "https://");
}

std::string sanitize_download_name(std::string_view suggested) {
    std::string name;
    for (unsigned char c : suggested) {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') continue;
        name += static_cast<char>(c);
    }
    // A leading dot would hide the file; "." and ".." are not file names at all.
    const auto first = name.find_first_not_of(". ");
    name = first == std::string::npos ? std::string() : name.substr(first);
    if (name.size() > 200) name.resize(200);
    return name.empty() ? std::string("download") : name;
}

std::filesystem::path unique_download_path(const std::filesystem::path& dir, const std::string& name,
                                           const std::function<bool(const std::filesystem::path&)>& exists) {
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    std::filesystem::path candidate = dir / name;
    for (int n = 1; exists(candidate); ++n) candidate = dir / (stem + " (" + std::to_string(n) + ")" + ext);
    return candidate;
}

bool is_bridge_path(std::string_view path) { return path.starts_with(bridge_prefix); }

bool bridge_caller_allowed(std::string_view origin, std::string_view referrer) {
    if (!origin.empty()) return origin == app_origin;
    // Only the page's own address counts, not one that merely begins like it (app://mainx).
    return referrer.starts_with(std::string(app_origin) + "/");
}

bridge_request route_bridge(std::string_view method, std::string_view path) {
    using k = bridge_request::kind;
    constexpr std::string_view drop_prefix = "/_host/drop/";
    if (path.starts_with(drop_prefix)) {
        const std::string_view token = path.substr(drop_prefix.size());
        if (token.empty() || token.find('/') != std::string_view::npos) return {k::not_found, {}};
        if (method != "GET") return {k::method_not_allowed, {}};
        return {k::drop, std::string(token)};
    }
    if (path == "/_host/secret/asset-token") {
        if (method == "GET") return {k::secret_get, {}};
        if (method == "PUT") return {k::secret_put, {}};
        if (method == "DELETE") return {k::secret_delete, {}};
        return {k::method_not_allowed, {}};
    }
    if (path == "/_host/review-service")
        return {method == "GET" ? k::review_service_address : k::method_not_allowed, {}};
    if (path == "/_host/review-service/start")
        return {method == "POST" ? k::review_service_start : k::method_not_allowed, {}};
    if (path == "/_host/inbox") return {method == "GET" ? k::inbox : k::method_not_allowed, {}};
    if (path == "/_host/report/pdf" || path == "/_host/report/open") {
        if (method != "POST") return {k::method_not_allowed, {}};
        return {path == "/_host/report/pdf" ? k::report_pdf : k::open_file, {}};
    }
    return {k::not_found, {}};
}

std::expected<std::string, std::string> report_pdf_name(std::string_view body) {
    constexpr std::string_view ext = ".pdf";
    if (body.size() > 400) return std::unexpected(std::string("文件名过长"));
    std::string name = sanitize_download_name(body);
    const bool is_pdf = name.size() > ext.size() &&
                        std::equal(ext.begin(), ext.end(), name.end() - static_cast<std::ptrdiff_t>(ext.size()),
                                   [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
    if (!is_pdf) return std::unexpected(std::string("只能保存 PDF 文件"));
    return name;
}

int count_pdf_pages(std::string_view pdf) {
    // Page objects are "/Type /Page" or "/Type/Page"; "/Pages" is the tree above them.
    int pages = 0;
    for (std::string_view key : {std::string_view("/Type /Page"), std::string_view("/Type/Page")}) {
        for (auto at = pdf.find(key); at != std::string_view::npos; at = pdf.find(key, at + key.size())) {
            const auto next = at + key.size();
            const char c = next < pdf.size() ? pdf[next] : ' ';
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) ++pages;
        }
    }
    return pages;
}

std::string made_file_json(const made_file& file) {
    return "{\"name\":" + json_string(file.path.filename().string()) +
           ",\"folder\":" + json_string(file.path.parent_path().string()) +
           ",\"path\":" + json_string(file.path.string()) + ",\"pages\":" + std::to_string(file.pages) +
           ",\"bytes\":" + std::to_string(file.bytes) + "}";
}

bool made_files::contains(const std::filesystem::path& file) const {
    return std::ranges::find(m_files, file) != m_files.end();
}

void drop_registry::forget_expired(clock::time_point now) {
    std::erase_if(m_pending, [now](const pending& p) { return p.expires <= now; });
}

std::string drop_registry::add(std::filesystem::path file, clock::time_point now) {
    forget_expired(now);
    std::string token = random_token();
    m_pending.push_back({token, std::move(file), now + lifetime});
    return std::string(bridge_prefix) + "drop/" + token;
}

std::optional<std::filesystem::path> drop_registry::take(const std::string& token, clock::time_point now) {
    forget_expired(now);
    const auto it = std::ranges::find(m_pending, token, &pending::token);
    if (it == m_pending.end()) return std::nullopt;
    auto file = std::move(it->file);
    m_pending.erase(it);
    return file;
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '<':
                out += "\\u003c";
                break;  // never closes a script element
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    // U+2028 and U+2029 end lines in older script grammars.
    for (std::string_view sep : {"\xe2\x80\xa8", "\xe2\x80\xa9"}) {
        for (auto pos = out.find(sep); pos != std::string::npos; pos = out.find(sep, pos))
            out.replace(pos, sep.size(), sep == "\xe2\x80\xa8" ? "\\u2028" : "\\u2029");
    }
    return out + "\"";
}

std::string drop_event_script(double x, double y, const std::vector<dropped_file>& files) {
    std::string list;
    for (const auto& f : files) {
        if (!list.empty()) list += ',';
        list += "{\"name\":" + json_string(f.name) + ",\"size\":" + std::to_string(f.size) +
                ",\"url\":" + json_string(f.url) + '}';
    }
    char coords[96];
    std::snprintf(coords, sizeof coords, "\"x\":%.1f,\"y\":%.1f", x, y);
    return "window.dispatchEvent(new CustomEvent('inkwren:hostdrop',{detail:{" + std::string(coords) + ",\"files\":[" +
           list + "]}}));";
}

}  // namespace duskfern
