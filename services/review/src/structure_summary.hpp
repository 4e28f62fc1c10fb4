#pragma once
// The structure facts the app shows about a reviewed paper (chapters, sections,
// reference entries, figure and table captions), counted from the roles the
// service decided, so the app never counts them a second way.
#include <nlohmann/json.hpp>

namespace review {

struct document;

/// {"chapters", "sections", "references", "figureCaptions", "tableCaptions"}: the main text's chapter and
/// section headings (before the reference list; back matter after it is not a chapter), the parsed reference
/// entries, and the captions labelled as a figure or as a table.
nlohmann::json structure_summary_json(const document& doc);

}  // namespace review
