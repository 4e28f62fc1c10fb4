#include "submission.hpp"

#include <nlohmann/json.hpp>

namespace review {

namespace {

using json = nlohmann::json;

request_error missing(std::string_view field, std::string_view kind) {
    return {422, "invalid_field", "提交内容缺少字段 " + std::string(field) + "（应为" + std::string(kind) + "）"};
}

std::expected<std::string, request_error> text_field(const json& obj, const char* key, std::string_view path) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return std::unexpected(missing(path, "文本"));
    return it->get<std::string>();
}

std::expected<long long, request_error> whole_field(const json& obj, const char* key, std::string_view path) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_number()) return std::unexpected(missing(path, "数字"));
    const double v = it->get<double>();
    if (v < 0 || v != static_cast<double>(static_cast<long long>(v))) return std::unexpected(missing(path, "非负整数"));
    return static_cast<long long>(v);
}

// Absent or null reads as empty: older clients send neither list.
std::expected<std::vector<std::string>, request_error> optional_texts(const json& obj, const char* key,
                                                                      const std::string& path) {
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::vector<std::string>{};
    if (!it->is_array()) return std::unexpected(missing(path, "文本数组"));
    std::vector<std::string> out;
    for (const auto& entry : *it) {
        if (!entry.is_string()) return std::unexpected(missing(path, "文本数组"));
        out.push_back(entry.get<std::string>());
    }
    return out;
}

std::expected<review_config, request_error> read_config(const json& body) {
    const auto it = body.find("config");
    if (it == body.end() || !it->is_object()) return std::unexpected(missing("config", "对象"));
    review_config cfg;
    for (auto [key, target] : {std::pair{"discipline", &cfg.discipline}, std::pair{"baseline", &cfg.baseline},
                               std::pair{"reportFormat", &cfg.report_format}, std::pair{"target", &cfg.target}}) {
        auto value = text_field(*it, key, std::string("config.") + key);
        if (!value) return std::unexpected(value.error());
        *target = std::move(*value);
    }
    if (const auto lang = it->find("language"); lang != it->end() && !lang->is_null()) {
        if (!lang->is_string()) return std::unexpected(missing("config.language", "文本"));
        cfg.language = lang->get<std::string>();
    }
    if (const auto name = it->find("disciplineName"); name != it->end() && !name->is_null()) {
        if (!name->is_string()) return std::unexpected(missing("config.disciplineName", "文本"));
        cfg.discipline_name = name->get<std::string>();
    }
    if (const auto pack = it->find("formatPack"); pack != it->end() && !pack->is_null()) {
        if (!pack->is_string()) return std::unexpected(missing("config.formatPack", "文本"));
        cfg.format_pack = pack->get<std::string>();
    }
    for (auto [key, target] : {std::pair{"knowledgeBases", &cfg.knowledge_bases}, std::pair{"checks", &cfg.checks}}) {
        auto list = optional_texts(*it, key, std::string("config.") + key);
        if (!list) return std::unexpected(list.error());
        *target = std::move(*list);
    }
    return cfg;
}

std::expected<std::vector<asset_ref>, request_error> read_assets(const json& body) {
    const auto it = body.find("assets");
    if (it == body.end() || !it->is_array()) return std::unexpected(missing("assets", "数组"));
    std::vector<asset_ref> assets;
    for (std::size_t k = 0; k < it->size(); ++k) {
        const auto& entry = (*it)[k];
        const auto path = "assets[" + std::to_string(k) + "]";
        if (!entry.is_object()) return std::unexpected(missing(path, "对象"));
        auto id = text_field(entry, "id", path + ".id");
        if (!id) return std::unexpected(id.error());
        auto version = text_field(entry, "version", path + ".version");
        if (!version) return std::unexpected(version.error());
        assets.push_back({std::move(*id), std::move(*version)});
    }
    return assets;
}

std::expected<std::vector<paragraph>, request_error> read_paragraphs(json& body) {
    const auto it = body.find("paragraphs");
    if (it == body.end() || !it->is_array()) return std::unexpected(missing("paragraphs", "数组"));
    if (it->empty()) return std::unexpected(request_error{422, "no_paragraphs", "提交内容没有任何段落"});
    std::vector<paragraph> out;
    out.reserve(it->size());
    for (std::size_t k = 0; k < it->size(); ++k) {
        auto& entry = (*it)[k];
        const auto path = "paragraphs[" + std::to_string(k) + "]";
        if (!entry.is_object()) return std::unexpected(missing(path, "对象"));
        auto i = whole_field(entry, "i", path + ".i");
        if (!i) return std::unexpected(i.error());
        const auto chapter = entry.find("chapter");
        const auto text = entry.find("text");
        if (chapter == entry.end() || !chapter->is_string()) return std::unexpected(missing(path + ".chapter", "文本"));
        if (text == entry.end() || !text->is_string()) return std::unexpected(missing(path + ".text", "文本"));
        // Moved out rather than copied: a thesis body can be tens of megabytes.
        out.push_back({*i, std::move(chapter->get_ref<std::string&>()), std::move(text->get_ref<std::string&>())});
    }
    return out;
}

}  // namespace

std::expected<submission, request_error> parse_submission(std::string_view body) {
    json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded()) return std::unexpected(request_error{400, "bad_json", "请求体不是有效的 JSON"});
    if (!doc.is_object()) return std::unexpected(request_error{400, "bad_json", "请求体应为 JSON 对象"});
    submission s;
    auto doc_id = text_field(doc, "docId", "docId");
    if (!doc_id) return std::unexpected(doc_id.error());
    s.doc_id = std::move(*doc_id);
    auto cfg = read_config(doc);
    if (!cfg) return std::unexpected(cfg.error());
    s.config = std::move(*cfg);
    auto assets = read_assets(doc);
    if (!assets) return std::unexpected(assets.error());
    s.assets = std::move(*assets);
    auto paragraphs = read_paragraphs(doc);
    if (!paragraphs) return std::unexpected(paragraphs.error());
    s.paragraphs = std::move(*paragraphs);
    const auto stats = doc.find("stats");
    if (stats == doc.end() || !stats->is_object()) return std::unexpected(missing("stats", "对象"));
    for (auto [key, target] :
         {std::pair{"words", &s.words}, std::pair{"chapters", &s.chapters}, std::pair{"references", &s.references}}) {
        auto value = whole_field(*stats, key, std::string("stats.") + key);
        if (!value) return std::unexpected(value.error());
        *target = *value;
    }
    if (const auto format = doc.find("format"); format != doc.end() && !format->is_null()) {
        auto digest = parse_format_digest(*format);
        if (!digest) return std::unexpected(request_error{422, "invalid_format", "格式摘要有误：" + digest.error()});
        s.format = std::move(*digest);
    }
    return s;
}

}  // namespace review
