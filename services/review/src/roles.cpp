#include "roles.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <unordered_map>

#include "document.hpp"
#include "format_digest.hpp"

namespace review {

namespace {

struct role_name {
    paragraph_role role;
    std::string_view key;
    std::string_view label;
};

constexpr std::array<role_name, 15> role_names = {{
    {paragraph_role::cover, "cover", "封面"},
    {paragraph_role::toc, "toc", "目录"},
    {paragraph_role::abstract_heading, "abstractHeading", "摘要标题"},
    {paragraph_role::abstract_body, "abstract", "摘要正文"},
    {paragraph_role::keywords, "keywords", "关键词"},
    {paragraph_role::chapter, "chapter", "一级标题"},
    {paragraph_role::section, "section", "二级标题"},
    {paragraph_role::subsection, "subsection", "三级标题"},
    {paragraph_role::heading4, "heading4", "四级标题"},
    {paragraph_role::body, "body", "正文"},
    {paragraph_role::caption, "caption", "图表标题"},
    {paragraph_role::table_text, "tableText", "表格文字"},
    {paragraph_role::references_heading, "referencesHeading", "参考文献标题"},
    {paragraph_role::reference, "reference", "参考文献条目"},
    {paragraph_role::other, "other", "其他"},
}};

const RE2& keywords_line() {
    static const RE2 re(
        R"((?i)^[\s\x{3000}]*[【\[［〔]?[\s\x{3000}]*(?:关[\s\x{3000}]*键[\s\x{3000}]*[词字]|key\s*words?)[\s\x{3000}]*[】\]］〕]?[\s\x{3000}]*[:：]?)");
    return re;
}
const RE2& english_abstract_heading() {
    static const RE2 re(R"((?i)^[\s\x{3000}]*abstract[\s\x{3000}]*[:：]?[\s\x{3000}]*$)");
    return re;
}
const RE2& contents_title() {
    static const RE2 re(R"(^[\s\x{3000}]*(?:目[\s\x{3000}]*录|contents)[\s\x{3000}]*$)");
    return re;
}
// A contents line ends in dot leaders or a page number: "第一章 绪论……1", "1.1 背景 3", "摘要 I".
const RE2& contents_line() {
    static const RE2 re(R"((?:[.．·…\-—_\t]{2,}|[\s\x{3000}])\s*[IVXLivxl\d]+\s*$)");
    return re;
}
// "图 3-1 …", "表2.1 …", "Figure 4 …": a caption's label and number.
const RE2& caption_label() {
    static const RE2 re(
        R"((?i)^[\s\x{3000}]*(?:图|表|附图|附表|figure|fig\.|table)[\s\x{3000}]*[A-Z]?\d+(?:[.．\-－–—·]\d+)*)");
    return re;
}
const RE2& sentence_end() {
    static const RE2 re(R"([。！？；])");
    return re;
}

bool style_says(const format_paragraph& f, std::initializer_list<std::string_view> words) {
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    const auto id = lower(f.style), name = lower(f.style_name);
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) {
        return id.find(w) != std::string::npos || name.find(w) != std::string::npos;
    });
}

bool is_toc_style(const format_paragraph& f) {
    return style_says(f, {"toc", "目录"}) && !style_says(f, {"toc heading", "tocheading"});
}
// Templates name their caption styles in their own words: "图片标签", "表格标签", "图标题", "表题注".
const RE2& localised_caption_style() {
    static const RE2 re(R"(^[\s\x{3000}]*(?:图|表|附图|附表)\S{0,4}?(?:标签|标题|题注|题名)[\s\x{3000}]*$)");
    return re;
}
bool is_caption_style(const format_paragraph& f) {
    return f.caption || style_says(f, {"caption", "题注", "figure title", "table title"}) ||
           RE2::FullMatch(f.style_name, localised_caption_style());
}
bool is_table_style(const format_paragraph& f) { return style_says(f, {"表格", "table text", "tabletext", "表文"}); }

paragraph_role heading_role(int depth) {
    if (depth <= 1) return paragraph_role::chapter;
    if (depth == 2) return paragraph_role::section;
    return depth == 3 ? paragraph_role::subsection : paragraph_role::heading4;
}

}  // namespace

std::string_view role_key(paragraph_role role) {
    for (const auto& r : role_names)
        if (r.role == role) return r.key;
    return "other";
}

std::string_view role_label(paragraph_role role) {
    for (const auto& r : role_names)
        if (r.role == role) return r.label;
    return "其他";
}

std::optional<paragraph_role> role_from_key(std::string_view key) {
    for (const auto& r : role_names)
        if (r.key == key) return r.role;
    return std::nullopt;
}

std::vector<paragraph_role> decide_roles(const document& doc) {
    const auto n = doc.paragraphs.size();
    std::vector<paragraph_role> roles(n, paragraph_role::body);
    const auto fmt = [&](std::size_t p) -> const format_paragraph* {
        return p < doc.format_of.size() ? doc.format_of[p] : nullptr;
    };

    // The reference list: its heading, then everything up to its last entry before the next chapter heading
    // (a chapter after the list, such as a template's notes or an appendix, is no part of it).
    std::size_t refs_end = n;
    if (doc.references_heading) {
        const auto head = *doc.references_heading;
        roles[head] = paragraph_role::references_heading;
        std::size_t stop = n;
        for (std::size_t p = head + 1; p < n && stop == n; ++p) {
            const auto* f = fmt(p);
            if (doc.heading_depth[p] == 1 || (f && f->outline == 0)) stop = p;
        }
        std::size_t last = head;
        for (const auto& entry : doc.references)
            if (entry.paragraph > head && entry.paragraph < stop) last = std::max(last, entry.paragraph);
        for (std::size_t p = head + 1; p <= last && p < n; ++p) roles[p] = paragraph_role::reference;
        refs_end = head;
        // Back matter (致谢, 附录): its headings are headings, the rest is not held to the body's rules.
        for (std::size_t p = last + 1; p < n; ++p) {
            const auto* f = fmt(p);
            const int outline_depth = f && f->outline && *f->outline < 3 ? *f->outline + 1 : 0;
            const int depth = doc.heading_depth[p] > 0 ? doc.heading_depth[p] : outline_depth;
            roles[p] = depth > 0 ? heading_role(depth) : paragraph_role::other;
        }
    }

    std::vector<bool> in_abstract(n, false);
    for (auto p : doc.abstract_paragraphs) in_abstract[p] = true;

    bool in_contents = false, in_english_abstract = false, after_table_caption = false;
    std::optional<std::size_t> front_end;  // the first paragraph of the front matter proper (abstract, contents)
    std::optional<std::size_t> first_heading;
    for (std::size_t p = 0; p < refs_end; ++p) {
        const std::string& text = doc.paragraphs[p].text;
        const auto* f = fmt(p);
        const auto length = char_count(text);
        paragraph_role& role = roles[p];
        if (trim(text).empty()) {
            role = paragraph_role::other;
            continue;
        }
        if (RE2::FullMatch(text, contents_title()) || (f && is_toc_style(*f))) {
            role = paragraph_role::toc;
            in_contents = true;
            if (!front_end) front_end = p;
            continue;
        }
        // Contents lines read like headings ("第一章 绪论……1"); they run until a line without a page number.
        if (in_contents) {
            if (RE2::PartialMatch(text, contents_line()) && length < 80) {
                role = paragraph_role::toc;
                continue;
            }
            in_contents = false;
        }
        const auto label = abstract_label_length(text);
        if (label > 0 && trim(std::string_view(text).substr(label)).empty()) {
            role = paragraph_role::abstract_heading;
            in_english_abstract = false;
            if (!front_end) front_end = p;
            continue;
        }
        if (RE2::PartialMatch(text, keywords_line())) {
            role = paragraph_role::keywords;
            in_english_abstract = false;
            continue;
        }
        if (in_abstract[p]) {
            role = paragraph_role::abstract_body;
            if (!front_end) front_end = p;
            continue;
        }
        if (RE2::FullMatch(text, english_abstract_heading())) {
            // The English abstract is set in Latin type by rules the packs do not cover.
            role = paragraph_role::other;
            in_english_abstract = true;
            continue;
        }
        if (in_english_abstract && doc.heading_depth[p] == 0 && !(f && f->outline && *f->outline < 3)) {
            role = paragraph_role::other;
            continue;
        }
        in_english_abstract = false;
        const bool sentence = RE2::PartialMatch(text, sentence_end());
        if ((f && is_caption_style(*f)) || (RE2::PartialMatch(text, caption_label()) && length <= 60 && !sentence)) {
            role = paragraph_role::caption;
            after_table_caption = text.find("表") != std::string::npos || (f && style_says(*f, {"table"}));
            continue;
        }
        int depth = doc.heading_depth[p];
        // A heading style's outline level names a heading the numbering alone does not show.
        if (depth == 0 && f && f->outline && *f->outline < 9 && length < 60 && !sentence) depth = *f->outline + 1;
        if (depth > 0) {
            role = heading_role(depth);
            if (!first_heading) first_heading = p;
            after_table_caption = false;
            continue;
        }
        if ((f && is_table_style(*f)) || (after_table_caption && length <= 30 && !sentence)) {
            role = paragraph_role::table_text;
            continue;
        }
        after_table_caption = false;
        // An item of a list Word numbers takes its indent from the list, and a centred line that is no
        // sentence is a title or a label: neither is held to the body text's rules.
        if (f && (f->numbered || (!sentence && doc.format->props.at(f->props).align == "center"))) {
            role = paragraph_role::other;
            continue;
        }
        // Short fragments without a sentence (formula lines, labels, cells) are not held to the body's rules.
        role = length <= 15 && !sentence ? paragraph_role::other : paragraph_role::body;
    }

    // Everything before the abstract or the contents (or before the first heading when neither is
    // there, if that heading is not the first paragraph) is the cover and its statements.
    const auto cover_end = front_end ? front_end : first_heading;
    if (cover_end && (front_end || *cover_end > 0))
        for (std::size_t p = 0; p < *cover_end; ++p)
            if (roles[p] == paragraph_role::body || roles[p] == paragraph_role::other) roles[p] = paragraph_role::cover;
    return roles;
}

void attach_format(document& doc, const format_digest& digest) {
    doc.format = &digest;
    std::unordered_map<long long, const format_paragraph*> by_i;
    for (const auto& f : digest.paragraphs) by_i.emplace(f.i, &f);
    doc.format_of.assign(doc.paragraphs.size(), nullptr);
    for (std::size_t p = 0; p < doc.paragraphs.size(); ++p)
        if (const auto it = by_i.find(doc.paragraphs[p].i); it != by_i.end()) doc.format_of[p] = it->second;
    doc.roles = decide_roles(doc);
}

nlohmann::json structure_json(const document& doc) {
    nlohmann::json counts = nlohmann::json::object();
    for (const auto& r : role_names) {
        const auto k = std::count(doc.roles.begin(), doc.roles.end(), r.role);
        if (k > 0) counts[std::string(r.key)] = k;
    }
    nlohmann::json heading = nullptr;
    if (doc.references_heading)
        heading = {{"paragraph", doc.paragraphs[*doc.references_heading].i},
                   {"text", trim(doc.paragraphs[*doc.references_heading].text)}};
    // The paragraphs of each role by their `i`, so the app shows (and a template is read by) what was decided here.
    nlohmann::json paragraphs = nlohmann::json::object();
    for (std::size_t p = 0; p < doc.roles.size() && p < doc.paragraphs.size(); ++p)
        if (doc.roles[p] != paragraph_role::other)
            paragraphs[std::string(role_key(doc.roles[p]))].push_back(doc.paragraphs[p].i);
    return {{"source", doc.format ? "text+styles" : "text"},
            {"counts", std::move(counts)},
            {"paragraphs", std::move(paragraphs)},
            {"referencesHeading", std::move(heading)}};
}

}  // namespace review
