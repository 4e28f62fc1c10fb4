#include "pack_store.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "text.hpp"

namespace review {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const asset_pack* shipped_newest(const shipped_assets& shipped, std::string_view id) {
    const asset_pack* best = nullptr;
    for (const auto& p : shipped.packs)
        if (p.id == id && (!best || compare_versions(p.version, best->version) > 0)) best = &p;
    return best;
}

}  // namespace

fs::path default_user_pack_dir() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return fs::path(data) / "duskfern" / "review-packs";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "share" / "duskfern" / "review-packs";
    return {};
}

pack_store::pack_store(shipped_assets shipped, fs::path user_dir)
    : m_shipped(std::move(shipped)), m_user_dir(std::move(user_dir)) {
    if (!m_user_dir.empty()) {
        auto installed = read_pack_folder(m_user_dir);
        if (!installed) {
            m_start_notice = "用户安装的评审包无法读取，改用随应用提供的版本：" + installed.error();
        } else {
            try {
                m_current = std::make_shared<const asset_library>(build_library(m_shipped, *installed));
                m_installed = std::move(*installed);
            } catch (const pack_error& e) {
                m_start_notice = std::string("用户安装的评审包无法使用，改用随应用提供的版本：") + e.what();
            }
        }
    }
    if (!m_current) m_current = std::make_shared<const asset_library>(build_library(m_shipped, {}));
}

std::shared_ptr<const asset_library> pack_store::current() const {
    std::lock_guard lock(m_mutex);
    return m_current;
}

std::expected<void, request_error> pack_store::install(std::string_view id, std::string_view version,
                                                       std::string_view sha256, std::string_view bytes) {
    const std::string named = std::string(id) + " " + std::string(version);
    if (!valid_pack_id(id) || !valid_pack_version(version))
        return std::unexpected(request_error{400, "bad_pack_name", "评审包的 id 或版本号无效：" + named});
    if (ascii_lower(sha256) != sha256_hex(bytes))
        return std::unexpected(
            request_error{422, "digest_mismatch", "SHA-256 校验失败：评审服务收到的 " + named + " 与清单的摘要不符"});
    const std::string file_name = std::string(id) + "/" + std::string(version) + ".json";
    auto pack = parse_asset_pack(bytes, file_name);
    if (!pack) return std::unexpected(request_error{422, "invalid_pack", "评审包未通过校验：" + pack.error()});
    if (pack->id != id || pack->version != version)
        return std::unexpected(request_error{
            422, "invalid_pack", "评审包未通过校验：" + file_name + " 内写的是 " + pack->id + " " + pack->version});
    if (m_user_dir.empty())
        return std::unexpected(request_error{503, "no_user_folder", "评审服务没有可写的用户资产目录"});

    std::lock_guard lock(m_mutex);
    if (const auto* shipped = shipped_newest(m_shipped, id);
        shipped && compare_versions(version, shipped->version) <= 0)
        return std::unexpected(request_error{
            409, "not_newer",
            "评审服务随应用提供的 " + shipped->id + " 已是 " + shipped->version + "，不低于 " + std::string(version)});
    auto candidate = m_installed;
    std::erase_if(candidate, [&](const asset_pack& p) { return p.id == id; });
    candidate.push_back(std::move(*pack));
    std::shared_ptr<const asset_library> next;
    try {
        next = std::make_shared<const asset_library>(build_library(m_shipped, candidate));
    } catch (const pack_error& e) {
        return std::unexpected(request_error{422, "invalid_pack", "评审包 " + file_name + " 未通过校验：" + e.what()});
    }
    if (const auto written = write_file_whole(m_user_dir / file_name, bytes); !written)
        return std::unexpected(request_error{500, "store_failed", written.error()});
    // Older versions of the same pack go: the folder holds exactly what is in use.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_user_dir / std::string(id), ec))
        if (entry.path().filename() != std::string(version) + ".json") fs::remove(entry.path(), ec);
    m_installed = std::move(candidate);
    m_current = std::move(next);
    return {};
}

std::expected<void, request_error> pack_store::remove(std::string_view id) {
    std::lock_guard lock(m_mutex);
    const auto it =
        std::find_if(m_installed.begin(), m_installed.end(), [&](const asset_pack& p) { return p.id == id; });
    if (it == m_installed.end())
        return std::unexpected(request_error{404, "not_installed", "没有用户安装的评审包 " + std::string(id)});
    auto candidate = m_installed;
    std::erase_if(candidate, [&](const asset_pack& p) { return p.id == id; });
    std::shared_ptr<const asset_library> next;
    try {
        next = std::make_shared<const asset_library>(build_library(m_shipped, candidate));
    } catch (const pack_error& e) {
        return std::unexpected(
            request_error{409, "still_needed", std::string("移除后其余评审包无法使用：") + e.what()});
    }
    std::error_code ec;
    fs::remove_all(m_user_dir / std::string(id), ec);
    if (ec)
        return std::unexpected(request_error{500, "store_failed", "无法移除 " + std::string(id) + "：" + ec.message()});
    m_installed = std::move(candidate);
    m_current = std::move(next);
    return {};
}

json pack_store::listing() const {
    const auto library = current();
    std::lock_guard lock(m_mutex);
    json packs = json::array();
    for (const auto& p : library->in_use) {
        const auto* shipped = shipped_newest(m_shipped, p.id);
        packs.push_back({{"kind", p.kind},
                         {"id", p.id},
                         {"version", p.version},
                         {"name", p.name},
                         {"installed", p.installed},
                         {"shipped", shipped ? json(shipped->version) : json(nullptr)},
                         {"rules", p.rules},
                         {"termGroups", p.term_groups}});
    }
    return {{"packs", std::move(packs)}};
}

}  // namespace review
