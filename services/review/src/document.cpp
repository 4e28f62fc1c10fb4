#include "document.hpp"

#include <re2/re2.h>

#include <algorithm>

namespace review {

namespace {

const RE2& chapter_heading() {
    static const RE2 re(R"(^第[一二三四五六七八九十百零〇\d]+[章篇])");
    return re;
}
const RE2& section_heading() {
    static const RE2 re(R"(^第[一二三四五六七八九十百零〇\d]+节)");
    return re;
}
const RE2& chinese_section() {
    static const RE2 re(R"(^[一二三四五六七八九十]+、)");
    return re;
}
const RE2& bracketed_section() {
    static const RE2 re(R"(^[（(][一二三四五六七八九十]+[)）])");
    return re;
}
// "4.1.2 标题" / "4.1.2、标题": one to six number groups, then a separator.
// Groups have one or two digits: "2020.1.1 …" opens with a date, not a section number.
const RE2& numbered_heading() {
    static const RE2 re(R"(^(\d{1,2}(?:[.．]\d{1,2}){0,5})[.．、]?[ \t　]*\p{Han})");
    return re;
}
// Thesis templates space the title out ("参　考　文　献") or number it as a chapter ("第六章 参考文献").
const RE2& references_title() {
    static const RE2 re(
        R"((?i)^[\s　]*(?:第[一二三四五六七八九十\d]+章|[一二三四五六七八九十]+、|\d+[.．、]?)?[\s　]*(?:主要)?(?:参[\s　]*考[\s　]*文[\s　]*献|references|bibliography)[\s　]*[:：]?[\s　]*$)");
    return re;
}
// "[1]", "［1］", "〔1〕", "（1）", "1." and "1、".
const RE2& entry_number() {
    static const RE2 re(R"(^\s*(?:[\[［〔(（](\d+)[\]］〕)）]|(\d+)[.．、])\s*)");
    return re;
}
const RE2& back_matter() {
    static const RE2 re(R"(^\s*(?:致\s*谢|附\s*录|后\s*记|作者简介|个人简历|攻读.{0,12}(?:成果|论文)))");
    return re;
}
// "摘要：", "摘　要", "【摘要】", "内容摘要：": Word layouts put ideographic
// spaces between the two characters and brackets around them.
const RE2& abstract_start() {
    static const RE2 re(R"(^[\s\x{A0}\x{3000}]*(?:[【\[［〔][\s\x{3000}]*)?(?:内容|中文)?摘[\s\x{A0}\x{3000}]*要)"
                        R"((?:[\s\x{3000}]*[】\]］〕])?[\s\x{A0}\x{3000}]*[:：]?[\s\x{A0}\x{3000}]*)");
    return re;
}
// What follows a title in a table of contents line: dot leaders and a page number.
const RE2& contents_entry_tail() {
    static const RE2 re(R"((?:[\s.．·…\-—_]{2,}[IVXLivxl\d]*|[IVXLivxl\d]+)\s*)");
    return re;
}
// The keywords line (also as "【关键词】"), the English abstract, the table of
// contents or the first chapter or introduction ends the Chinese abstract.
const RE2& abstract_end() {
    static const RE2 re(
        R"((?i)^[\s\x{A0}\x{3000}]*[【\[［〔]?[\s\x{3000}]*(?:关[\s\x{3000}]*键[\s\x{3000}]*[词字]|key\s*words|abstract))"
        R"(|^\s*第[一二三四五六七八九十]+章)"
        R"(|^[\s\x{3000}]*(?:目[\s\x{3000}]*录|引[\s\x{3000}]*言|绪[\s\x{3000}]*论|前[\s\x{3000}]*言|导[\s\x{3000}]*论)[\s\x{3000}]*$)");
    return re;
}

int count_groups(const std::string& number) {
    int groups = 1;
    for (std::size_t k = 0; k < number.size(); ++k)
        if (number[k] == '.' || number.compare(k, 3, "．") == 0) ++groups;
    return groups;
}

// "第一节" is a second level only inside a chapter, and it pushes the Chinese
// numbering under it one level down: 第一章 / 第一节 / 一、 / （一）. Without a
// chapter above, the sections themselves are the top level.
void nest_under_sections(document& doc) {
    bool in_chapter = false, in_section = false;
    for (std::size_t p = 0; p < doc.paragraphs.size(); ++p) {
        int& depth = doc.heading_depth[p];
        if (depth == 0) continue;
        const std::string& text = doc.paragraphs[p].text;
        if (depth == 1) {
            in_chapter = true;
            in_section = false;
        } else if (RE2::PartialMatch(text, section_heading())) {
            if (in_chapter)
                in_section = true;
            else
                depth = 1;
        } else if (in_section &&
                   (RE2::PartialMatch(text, chinese_section()) || RE2::PartialMatch(text, bracketed_section()))) {
            ++depth;
        }
    }
}

void find_abstract(document& doc) {
    for (std::size_t p = 0; p < doc.body_end; ++p) {
        const std::string& text = doc.paragraphs[p].text;
        re2::StringPiece rest(text);
        if (!RE2::Consume(&rest, abstract_start())) continue;
        // "摘要……I" is the table of contents pointing at the abstract, not the abstract.
        if (RE2::FullMatch(rest, contents_entry_tail())) continue;
        if (!rest.empty()) doc.abstract_paragraphs.push_back(p);
        for (std::size_t q = p + 1; q < doc.body_end; ++q) {
            if (RE2::PartialMatch(doc.paragraphs[q].text, abstract_end()) || doc.heading_depth[q] > 0) break;
            doc.abstract_paragraphs.push_back(q);
        }
        return;
    }
}

void find_references(document& doc) {
    const auto n = doc.paragraphs.size();
    for (std::size_t p = 0; p < n; ++p) {
        if (!RE2::FullMatch(doc.paragraphs[p].text, references_title())) continue;
        doc.references_heading = p;
        doc.body_end = p;
        for (std::size_t q = p + 1; q < n; ++q) {
            const std::string& text = doc.paragraphs[q].text;
            if (RE2::PartialMatch(text, back_matter()) || RE2::PartialMatch(text, chapter_heading())) break;
            // A numbered entry such as "1. 张三. 标题[J]" reads like a heading; in the list it is none.
            doc.heading_depth[q] = 0;
            if (char_count(text) <= 8) continue;
            std::string bracketed, dotted;
            re2::StringPiece rest(text);
            reference_entry entry{q, 0, {}};
            if (RE2::Consume(&rest, entry_number(), &bracketed, &dotted)) {
                const auto& digits = bracketed.empty() ? dotted : bracketed;
                entry.number = digits.size() > 6 ? 0 : std::stoi(digits);
            }
            entry.body = trim(std::string_view(rest.data(), rest.size()));
            doc.references.push_back(std::move(entry));
        }
        // In a numbered list, an unnumbered paragraph is a note or a wrapped
        // line, not an entry; only a list without numbers is all entries.
        const bool numbered = std::any_of(doc.references.begin(), doc.references.end(),
                                          [](const reference_entry& e) { return e.number > 0; });
        if (numbered) std::erase_if(doc.references, [](const reference_entry& e) { return e.number == 0; });
        return;
    }
}

}  // namespace

std::size_t abstract_label_length(std::string_view text) {
    re2::StringPiece rest(text.data(), text.size());
    if (!RE2::Consume(&rest, abstract_start())) return 0;
    return text.size() - rest.size();
}

int heading_depth_of(const std::string& text, const std::string& chapter) {
    if (RE2::PartialMatch(text, chapter_heading())) return 1;
    const auto length = char_count(text);
    // Long lines that start like a heading are list items or sentences.
    if (length >= 40) return 0;
    if (chapter != "前置" && !chapter.empty() && text.starts_with(chapter)) return 1;
    // A line that ends a sentence is a list item or prose, however it is numbered.
    if (text.find("。") != std::string::npos) return 0;
    if (RE2::PartialMatch(text, section_heading())) return 2;
    if (RE2::PartialMatch(text, chinese_section())) return 2;
    if (RE2::PartialMatch(text, bracketed_section())) return 3;
    std::string number;
    if (RE2::PartialMatch(text, numbered_heading(), &number)) {
        // "1. 综述" alone is a list item in most theses; a lone number counts
        // as a heading only when the text is as short as a title.
        const int groups = count_groups(number);
        if (groups == 1 && length > 30) return 0;
        return groups;
    }
    return 0;
}

document build_document(std::vector<paragraph> paragraphs) {
    document doc;
    doc.paragraphs = std::move(paragraphs);
    const auto n = doc.paragraphs.size();
    doc.sentences.reserve(n);
    doc.heading_depth.reserve(n);
    for (const auto& p : doc.paragraphs) {
        doc.sentences.push_back(split_sentences(p.text));
        doc.heading_depth.push_back(heading_depth_of(p.text, p.chapter));
    }
    doc.body_end = n;
    nest_under_sections(doc);
    find_references(doc);
    find_abstract(doc);
    doc.roles = decide_roles(doc);
    return doc;
}

}  // namespace review
