#pragma once
// What each paragraph of a submitted paper is: body text, a heading of some
// level, a caption, a reference entry, the abstract, the table of contents,
// the cover. Decided once here, from the text structure and, when the app
// sent the formatting, the paragraph's style and outline level; the format
// rules read it and the result tells the app what was decided.
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace review {

struct document;
struct format_digest;

enum class paragraph_role {
    cover,
    toc,
    abstract_heading,
    abstract_body,
    keywords,
    chapter,     // level-1 heading
    section,     // level-2 heading
    subsection,  // level-3 heading
    heading4,    // level-4 heading and below
    body,
    caption,
    table_text,
    references_heading,
    reference,
    other,  // English abstract, back matter text, short fragments: read, never format-checked
};

/// The key a format pack and the result use for a role ("body", "referencesHeading").
std::string_view role_key(paragraph_role role);
/// The role in a student's words ("正文", "一级标题").
std::string_view role_label(paragraph_role role);
std::optional<paragraph_role> role_from_key(std::string_view key);

/// Decides every paragraph's role; the digest's styles and outline levels are used when attached.
std::vector<paragraph_role> decide_roles(const document& doc);

/// Attaches the formatting the app sent (it must outlive the document) and decides the roles again with it.
void attach_format(document& doc, const format_digest& digest);

/// {"source", "counts": {role: n}, "referencesHeading": {paragraph, text} | null}: the structure as decided.
nlohmann::json structure_json(const document& doc);

}  // namespace review
