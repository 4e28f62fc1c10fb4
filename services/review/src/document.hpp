#pragma once
// A submitted paper seen the way the rules need it: sentences, headings
// recognised from their numbering, the abstract and the reference list.
// Built once per review; the rules only read it.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "roles.hpp"
#include "submission.hpp"
#include "text.hpp"

namespace review {

struct reference_entry {
    std::size_t paragraph = 0;  // position in document::paragraphs
    int number = 0;             // the entry's [n] or "n." number; 0 for an unnumbered entry
    std::string body;           // the entry without its number
};

struct document {
    std::vector<paragraph> paragraphs;
    std::vector<std::vector<sentence>> sentences;  // per paragraph
    /// Heading depth read from the paragraph's own numbering or chapter form:
    /// "第三章 …" 1, "一、…" 2, "（一）…" 3, "4.1.2 …" 3 (one per number group); 0 for body text
    /// and for any line with "。". Under "第一节 …" (2) inside a chapter, "一、" is 3 and "（一）" 4.
    std::vector<int> heading_depth;
    std::optional<std::size_t> references_heading;
    std::vector<reference_entry> references;
    /// Paragraphs of the Chinese abstract (the text after "摘要：" when it is inline).
    std::vector<std::size_t> abstract_paragraphs;
    /// Paragraphs before the reference list: where citations, claims and sentences are read.
    std::size_t body_end = 0;
    /// What each paragraph is (roles.hpp).
    std::vector<paragraph_role> roles;
    /// The formatting the app sent, when it did; per paragraph its digest entry (null when none).
    const format_digest* format = nullptr;
    std::vector<const format_paragraph*> format_of;

    bool is_body_text(std::size_t p) const { return p < body_end && heading_depth[p] == 0; }
};

document build_document(std::vector<paragraph> paragraphs);

/// Heading depth of one paragraph text (see document::heading_depth); `chapter`
/// is the chapter the app assigned, whose own heading paragraph repeats it.
int heading_depth_of(const std::string& text, const std::string& chapter);

/// Bytes taken by an abstract label ("摘要：", "摘　要", "【摘要】") at the start
/// of `text`; 0 when the text does not open with one.
std::size_t abstract_label_length(std::string_view text);

}  // namespace review
