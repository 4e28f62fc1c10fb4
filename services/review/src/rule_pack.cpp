#include "rule_pack.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace review {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const std::vector<std::string_view> dimension_names = {"选题价值", "文献综述", "理论框架", "研究方法",
                                                       "数据分析", "写作规范", "创新贡献"};

json read_json(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw pack_error("无法读取 " + file.string());
    std::stringstream buffer;
    buffer << in.rdbuf();
    json doc = json::parse(buffer.str(), nullptr, false);
    if (doc.is_discarded()) throw pack_error(file.string() + " 不是有效的 JSON");
    return doc;
}

std::string text_of(const json& obj, const char* key, const fs::path& file) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string() || it->get<std::string>().empty())
        throw pack_error(file.string() + " 缺少文本字段 " + key);
    return it->get<std::string>();
}

severity parse_severity(const std::string& s, const fs::path& file) {
    if (s == "P0") return severity::p0;
    if (s == "P1") return severity::p1;
    if (s == "P2") return severity::p2;
    throw pack_error(file.string() + " 的严重度应为 P0、P1 或 P2，而不是 " + s);
}

rule_info read_rule(const json& r, const fs::path& file) {
    rule_info info;
    info.id = text_of(r, "id", file);
    info.name = text_of(r, "name", file);
    info.dimension = text_of(r, "dimension", file);
    if (std::find(dimension_names.begin(), dimension_names.end(), info.dimension) == dimension_names.end())
        throw pack_error(file.string() + " 的规则 " + info.id + " 指向未知维度 " + info.dimension);
    info.report = text_of(r, "report", file);
    info.sev = parse_severity(text_of(r, "severity", file), file);
    info.clause = text_of(r, "clause", file);
    info.title = text_of(r, "title", file);
    info.advice = text_of(r, "advice", file);
    if (const auto m = r.find("maxFindings"); m != r.end()) {
        if (!m->is_number_integer() || m->get<int>() < 1)
            throw pack_error(file.string() + " 的 maxFindings 应为正整数");
        info.max_findings = m->get<int>();
    }
    if (r.contains("group")) info.group = text_of(r, "group", file);
    return info;
}

std::unique_ptr<loaded_pack> compose_review(const review_profile& profile, const std::vector<const asset_pack*>& in_use,
                                            const std::vector<pack_ref>& refs) {
    auto loaded = std::make_unique<loaded_pack>();
    rule_pack& pack = loaded->pack;
    pack.id = profile.id;
    pack.version = profile.version;
    pack.name = profile.name;
    std::map<std::string_view, const asset_pack*> owner;
    loaded->components = refs;
    for (const asset_pack* p : in_use) {
        for (const auto& [path, content] : p->files) {
            if (const auto [it, added] = owner.emplace(path, p); !added)
                throw pack_error("评审包 " + it->second->id + " 与 " + p->id + " 都提供了 " + path);
            pack.files.emplace(path, content);
            pack.owners.emplace(path, p->id);
        }
    }
    for (const auto& [path, content] : pack.files) {
        if (!path.starts_with("rules/")) continue;
        const fs::path file = owner.at(path)->id + "/" + path;
        const auto list = content.find("rules");
        if (list == content.end() || !list->is_array()) throw pack_error(file.string() + " 缺少 rules 数组");
        for (const auto& r : *list) {
            auto info = read_rule(r, file);
            if (pack.rules.contains(info.id)) throw pack_error("规则 " + info.id + " 重复定义");
            pack.rules.emplace(info.id, std::move(info));
        }
    }
    for (const auto& family : rule_families()) loaded->families.push_back(family.make(pack));
    return loaded;
}

std::vector<band> read_bands(const json& list, const fs::path& file) {
    if (!list.is_array() || list.empty()) throw pack_error(file.string() + " 的分档应为非空数组");
    std::vector<band> bands;
    for (const auto& b : list) {
        const auto min = b.find("min");
        if (min == b.end() || !min->is_number()) throw pack_error(file.string() + " 的分档缺少 min");
        bands.push_back({min->get<double>(), text_of(b, "label", file)});
    }
    std::sort(bands.begin(), bands.end(), [](const band& a, const band& b) { return a.min_score > b.min_score; });
    if (bands.back().min_score > 0) throw pack_error(file.string() + " 的最低分档应从 0 分起");
    return bands;
}

baseline load_baseline(const fs::path& dir, const json& manifest) {
    const auto file = dir / "asset.json";
    baseline b;
    b.id = text_of(manifest, "id", file);
    b.version = text_of(manifest, "version", file);
    b.name = text_of(manifest, "name", file);
    if (const auto w = manifest.find("weights"); w != manifest.end()) {
        b.weight_p0 = w->value("P0", b.weight_p0);
        b.weight_p1 = w->value("P1", b.weight_p1);
        b.weight_p2 = w->value("P2", b.weight_p2);
    }
    b.rule_cap = manifest.value("ruleCap", b.rule_cap);
    if (const auto caps = manifest.find("ruleCaps"); caps != manifest.end()) {
        if (!caps->is_object()) throw pack_error(file.string() + " 的 ruleCaps 应为对象");
        for (const auto& [id, cap] : caps->items()) {
            if (!cap.is_number() || cap.get<double>() < 0) throw pack_error(file.string() + " 的 ruleCaps 应为非负数");
            b.rule_caps.emplace(id, cap.get<double>());
        }
    }
    const auto bands = manifest.find("bands");
    if (bands == manifest.end() || !bands->is_object()) throw pack_error(file.string() + " 缺少 bands");
    for (const auto& [target, list] : bands->items()) {
        if (target == "*")
            b.default_bands = read_bands(list, file);
        else
            b.bands_by_target.emplace(target, read_bands(list, file));
    }
    if (b.default_bands.empty()) throw pack_error(file.string() + " 缺少默认分档 \"*\"");
    return b;
}

std::string key_of(std::string_view id, std::string_view version) {
    return std::string(id) + "@" + std::string(version);
}

}  // namespace

std::string rule_pack::where(std::string_view path) const {
    const auto it = owners.find(path);
    return it == owners.end() ? std::string(path) : it->second + " 的 " + std::string(path);
}

const rule_info& rule_pack::rule(std::string_view rule_id) const {
    const auto it = rules.find(rule_id);
    if (it == rules.end()) throw pack_error("评审包 " + id + " " + version + " 缺少规则 " + std::string(rule_id));
    return it->second;
}

const nlohmann::json& rule_pack::file(std::string_view path) const {
    const auto it = files.find(path);
    if (it == files.end()) throw pack_error("评审包 " + id + " " + version + " 缺少文件 " + std::string(path));
    return it->second;
}

std::vector<const nlohmann::json*> rule_pack::files_under(std::string_view folder) const {
    std::vector<const nlohmann::json*> out;
    for (const auto& [path, content] : files)
        if (path.starts_with(folder)) out.push_back(&content);
    return out;
}

double baseline::cap_for(std::string_view rule_id) const {
    const auto it = rule_caps.find(rule_id);
    return it == rule_caps.end() ? rule_cap : it->second;
}

double baseline::weight(severity s) const {
    switch (s) {
        case severity::p0:
            return weight_p0;
        case severity::p1:
            return weight_p1;
        case severity::p2:
            return weight_p2;
    }
    return weight_p2;
}

const std::vector<band>& baseline::bands_for(std::string_view target) const {
    const auto it = bands_by_target.find(target);
    return it == bands_by_target.end() ? default_bands : it->second;
}

const loaded_pack* asset_library::find_pack(std::string_view id, std::string_view version) const {
    const auto it = packs.find(key_of(id, version));
    return it == packs.end() ? nullptr : it->second.get();
}

const baseline* asset_library::find_baseline(std::string_view id, std::string_view version) const {
    const auto it = baselines.find(key_of(id, version));
    return it == baselines.end() ? nullptr : &it->second;
}

shipped_assets read_shipped_assets(const fs::path& data_dir) {
    if (!fs::is_directory(data_dir)) throw pack_error("找不到评审资产目录 " + data_dir.string());
    shipped_assets shipped;
    for (const auto& asset : fs::directory_iterator(data_dir)) {
        if (!asset.is_directory()) continue;
        for (const auto& version : fs::directory_iterator(asset.path())) {
            const auto manifest_file = version.path() / "asset.json";
            if (!fs::is_regular_file(manifest_file)) continue;
            const json manifest = read_json(manifest_file);
            const auto kind = text_of(manifest, "kind", manifest_file);
            if (kind == "review") {
                shipped.profiles.push_back({text_of(manifest, "id", manifest_file),
                                            text_of(manifest, "version", manifest_file),
                                            text_of(manifest, "name", manifest_file)});
            } else if (kind == "baseline") {
                auto b = load_baseline(version.path(), manifest);
                shipped.baselines.emplace(key_of(b.id, b.version), std::move(b));
            } else {
                throw pack_error(manifest_file.string() + " 的 kind 应为 review 或 baseline");
            }
        }
    }
    auto packs = read_pack_folder(data_dir / "assets" / "packs");
    if (!packs) throw pack_error(packs.error());
    shipped.packs = std::move(*packs);
    if (shipped.profiles.empty()) throw pack_error(data_dir.string() + " 下没有评审包");
    return shipped;
}

namespace {

std::size_t array_size(const nlohmann::json& content, std::string_view key) {
    const auto it = content.find(key);
    return it != content.end() && it->is_array() ? it->size() : 0;
}

/// What a pack contributes, counted from its files as the loader reads them.
std::size_t count_rules(const asset_pack& p) {
    std::size_t n = 0;
    for (const auto& [path, content] : p.files)
        if (path.starts_with("rules/")) n += array_size(content, "rules");
    return n;
}

std::size_t count_term_groups(const asset_pack& p) {
    std::size_t n = 0;
    for (const auto& [path, content] : p.files) {
        if (path == "lexicon/terms.json") n += array_size(content, "groups");
        if (path.starts_with("disciplines/")) n += array_size(content, "termGroups");
    }
    return n;
}

}  // namespace

asset_library build_library(const shipped_assets& shipped, const std::vector<asset_pack>& installed) {
    std::vector<const asset_pack*> all;
    for (const auto& p : shipped.packs) all.push_back(&p);
    for (const auto& p : installed) all.push_back(&p);
    const auto in_use = newest_packs(all);
    asset_library library;
    library.baselines = shipped.baselines;
    for (const asset_pack* p : in_use) {
        const bool from_user =
            std::any_of(installed.begin(), installed.end(), [&](const asset_pack& q) { return &q == p; });
        library.in_use.push_back(
            {p->kind, p->id, p->version, p->name, from_user, count_rules(*p), count_term_groups(*p)});
    }
    for (const auto& profile : shipped.profiles)
        library.packs.emplace(key_of(profile.id, profile.version), compose_review(profile, in_use, library.in_use));
    return library;
}

asset_library load_assets(const fs::path& data_dir) { return build_library(read_shipped_assets(data_dir), {}); }

}  // namespace review
