#include "structure_summary.hpp"

#include <re2/re2.h>

#include <algorithm>

#include "document.hpp"

namespace review {

namespace {

// A caption's label: "图 3-1", "附图2", "Figure 4", "Fig. 2" name a figure; "表 2.1", "附表1", "Table 3" a table.
const RE2& figure_label() {
    static const RE2 re(R"((?i)^[\s\x{3000}]*(?:附?图|figure|fig\.))");
    return re;
}
const RE2& table_label() {
    static const RE2 re(R"((?i)^[\s\x{3000}]*(?:附?表|table))");
    return re;
}

}  // namespace

nlohmann::json structure_summary_json(const document& doc) {
    // Headings after the reference list (致谢, 附录, 攻读学位期间的成果) are back matter, not chapters of the paper.
    const std::size_t main_end =
        doc.references_heading ? *doc.references_heading : std::min(doc.roles.size(), doc.paragraphs.size());
    long long chapters = 0, sections = 0, figures = 0, tables = 0;
    for (std::size_t p = 0; p < doc.roles.size() && p < doc.paragraphs.size(); ++p) {
        const auto role = doc.roles[p];
        if (p < main_end && role == paragraph_role::chapter) ++chapters;
        if (p < main_end && role == paragraph_role::section) ++sections;
        if (role == paragraph_role::caption) {
            const auto& text = doc.paragraphs[p].text;
            if (RE2::PartialMatch(text, figure_label()))
                ++figures;
            else if (RE2::PartialMatch(text, table_label()))
                ++tables;
        }
    }
    return {{"chapters", chapters},
            {"sections", sections},
            {"references", static_cast<long long>(doc.references.size())},
            {"figureCaptions", figures},
            {"tableCaptions", tables}};
}

}  // namespace review
