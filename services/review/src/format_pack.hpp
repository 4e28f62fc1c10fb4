#pragma once
// A school's format regulation as data: per paragraph role the type, spacing
// and indent it asks for, with tolerances, and the page setup; every rule
// names the clause it comes from. A "format" pack ships one of these as
// formats/<pack id>.json:
//   {"school", "regulation", "year", "source",
//    "tolerance": {…},                                       defaults for every rule below
//    "page": {"paper": {"widthMm", "heightMm", "clause"},
//             "margins": {"top", "bottom", "left", "right", ["header", "footer", "gutter"], "clause"},
//             "header": {"text": "…" | ["…", "…"], "clause"}},
//    "roles": {"body": {"clause", "eastAsiaFont", "asciiFont", "sizePt", "bold", "align",
//                       "firstLineChars", "line": {"rule", "value"}, "beforePt" | "beforeLines",
//                       "afterPt" | "afterLines", "tolerance"}, "chapter": {…}, …}}
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format_digest.hpp"
#include "roles.hpp"

namespace review {

struct rule_pack;

struct format_tolerance {
    double size_pt = 0.25;
    double indent_chars = 0.25;
    double line_multiple = 0.05;
    double line_pt = 0.5;
    double spacing_pt = 1;
    double spacing_lines = 0.1;
    double margin_mm = 1;
    double paper_mm = 1;
};

/// What a regulation asks of one role; an absent property is not checked.
struct role_format {
    std::string clause;
    std::optional<std::string> east_asia_font, ascii_font;
    std::optional<double> size_pt;
    std::optional<bool> bold;
    std::optional<std::string> align;
    std::optional<double> first_line_chars;
    std::optional<line_spacing> line;
    std::optional<double> before_pt, after_pt, before_lines, after_lines;
    format_tolerance tolerance;
};

struct paper_rule {
    double width_mm = 210, height_mm = 297;
    std::string clause;
};

struct margins_rule {
    std::optional<double> top, bottom, left, right, header, footer, gutter;
    std::string clause;
};

struct header_rule {
    std::vector<std::string> texts;  // any of them (a regulation may name one per degree)
    std::string clause;
};

struct format_regulation {
    std::string id;  // the pack id
    std::string school;
    std::string regulation;  // the regulation's name, without 《》
    std::string year;
    std::string source;
    format_tolerance tolerance;
    std::optional<paper_rule> paper;
    std::optional<margins_rule> margins;
    std::optional<header_rule> header;
    std::map<paragraph_role, role_format> roles;

    /// "依据：《…》第 3.2 条".
    std::string basis(std::string_view clause) const;
};

/// Reads formats/<id>.json; throws pack_error naming `file` and the field at fault.
format_regulation parse_format_regulation(const nlohmann::json& data, std::string_view id, std::string_view file);

/// Every format regulation the review's packs hold (formats/*.json), by pack id; throws pack_error.
std::map<std::string, format_regulation, std::less<>> read_format_regulations(const rule_pack& pack);

/// A number as a regulation writes it: at most two decimals, no trailing zeros ("1.5", "20").
std::string decimal(double value);
/// 字号 of a size in points ("小四号", "五号"), or "11 磅" when it has none.
std::string size_words(double pt);
/// Line spacing in a student's words: "1.5 倍行距", "单倍行距", "固定值 20 磅", "最小值 12 磅".
std::string line_words(const line_spacing& line);
/// Alignment in Word's own words: "两端对齐", "居中", …
std::string align_words(std::string_view align);

}  // namespace review
