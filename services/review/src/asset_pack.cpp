#include "asset_pack.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <sstream>

namespace review {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr std::array<std::string_view, 4> kind_order = {"skill", "norm", "kb", "format"};

bool lower_word_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

/// "folder/name.json" with lower-case words, digits, "-" and "_": no way out of the pack.
bool valid_file_path(std::string_view path) {
    const auto slash = path.find('/');
    if (slash == std::string_view::npos || slash == 0 || !path.ends_with(".json")) return false;
    const auto name = path.substr(slash + 1, path.size() - slash - 1 - 5);
    if (name.empty()) return false;
    const auto word = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return lower_word_char(c) || c == '-' || c == '_'; });
    };
    return word(path.substr(0, slash)) && word(name);
}

std::size_t kind_rank(std::string_view kind) {
    return static_cast<std::size_t>(std::find(kind_order.begin(), kind_order.end(), kind) - kind_order.begin());
}

std::string text_field(const json& doc, const char* key) {
    const auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool valid_pack_id(std::string_view id) {
    if (id.empty() || id.size() > 64 || !lower_word_char(id.front()) || id == "manifest") return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return lower_word_char(c) || c == '-'; });
}

bool valid_pack_version(std::string_view version) {
    if (version.empty() || version.size() > 32 || version.front() == '.' || version.back() == '.') return false;
    if (version.find("..") != std::string_view::npos) return false;
    return std::all_of(version.begin(), version.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

std::expected<asset_pack, std::string> parse_asset_pack(std::string_view bytes, std::string_view source) {
    const std::string at(source);
    const json doc = json::parse(bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::unexpected(at + " 不是有效的 JSON 对象");
    asset_pack pack;
    pack.kind = text_field(doc, "kind");
    pack.id = text_field(doc, "id");
    pack.version = text_field(doc, "version");
    pack.name = text_field(doc, "name");
    pack.notes = text_field(doc, "notes");
    pack.released_at = text_field(doc, "releasedAt");
    if (doc.contains("channel")) pack.channel = text_field(doc, "channel");
    if (kind_rank(pack.kind) == kind_order.size())
        return std::unexpected(at + " 的 kind 应为 skill、norm、kb 或 format，而不是「" + pack.kind + "」");
    if (!valid_pack_id(pack.id)) return std::unexpected(at + " 的 id 应由小写字母、数字和连字符组成");
    if (!valid_pack_version(pack.version)) return std::unexpected(at + " 的 version 应为以点分隔的数字");
    if (pack.name.empty()) return std::unexpected(at + " 缺少 name");
    if (pack.channel.empty() ||
        !std::all_of(pack.channel.begin(), pack.channel.end(), [](char c) { return lower_word_char(c) || c == '-'; }))
        return std::unexpected(at + " 的 channel 应由小写字母、数字和连字符组成");
    const auto files = doc.find("files");
    if (files == doc.end() || !files->is_object() || files->empty())
        return std::unexpected(at + " 缺少 files：包里没有任何数据文件");
    for (const auto& [path, content] : files->items()) {
        if (!valid_file_path(path)) return std::unexpected(at + " 的文件名「" + path + "」应为「目录/名称.json」");
        pack.files.emplace(path, content);
    }
    // A format pack is one school's regulation, kept where the review looks it up by the pack's id.
    const auto own_file = "formats/" + pack.id + ".json";
    if (pack.kind == "format" && (pack.files.size() != 1 || !pack.files.contains(own_file)))
        return std::unexpected(at + " 是格式规范包，应只含 " + own_file);
    if (pack.kind != "format" && std::any_of(pack.files.begin(), pack.files.end(),
                                             [](const auto& f) { return f.first.starts_with("formats/"); }))
        return std::unexpected(at + " 不是格式规范包，不应含 formats/ 下的文件");
    return pack;
}

std::expected<std::string, std::string> read_file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected("无法读取 " + file.string());
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::expected<void, std::string> write_file_whole(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return std::unexpected("无法创建 " + file.parent_path().string() + "：" + ec.message());
    const fs::path partial = file.string() + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) return std::unexpected("无法写入 " + partial.string());
    }
    fs::rename(partial, file, ec);
    if (ec) return std::unexpected("无法保存 " + file.string() + "：" + ec.message());
    return {};
}

std::expected<std::vector<asset_pack>, std::string> read_pack_folder(const fs::path& dir) {
    std::vector<asset_pack> packs;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return packs;
    std::vector<fs::path> files;
    for (const auto& id_dir : fs::directory_iterator(dir)) {
        if (!id_dir.is_directory()) continue;
        for (const auto& entry : fs::directory_iterator(id_dir.path()))
            if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const auto bytes = read_file_bytes(file);
        if (!bytes) return std::unexpected(bytes.error());
        auto pack = parse_asset_pack(*bytes, file.string());
        if (!pack) return std::unexpected(pack.error());
        if (pack->id != file.parent_path().filename().string() || pack->version != file.stem().string())
            return std::unexpected(file.string() + " 的 id 与 version 应与它所在的目录和文件名一致");
        packs.push_back(std::move(*pack));
    }
    return packs;
}

int compare_versions(std::string_view a, std::string_view b) {
    const auto next_part = [](std::string_view& rest) {
        const auto dot = rest.find('.');
        const auto part = rest.substr(0, dot);
        rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
        unsigned long long value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        return value;
    };
    while (!a.empty() || !b.empty()) {
        const auto x = next_part(a), y = next_part(b);
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

std::vector<const asset_pack*> newest_packs(const std::vector<const asset_pack*>& packs) {
    std::map<std::string_view, const asset_pack*> newest;
    for (const auto* p : packs) {
        auto [it, added] = newest.emplace(p->id, p);
        if (!added && compare_versions(p->version, it->second->version) > 0) it->second = p;
    }
    std::vector<const asset_pack*> out;
    for (const auto& [id, p] : newest) out.push_back(p);
    std::stable_sort(out.begin(), out.end(),
                     [](const asset_pack* a, const asset_pack* b) { return kind_rank(a->kind) < kind_rank(b->kind); });
    return out;
}

std::string sha256_hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int k = 0; k < length; ++k) {
        out.push_back(hex[digest[k] >> 4]);
        out.push_back(hex[digest[k] & 15]);
    }
    return out;
}

}  // namespace review
