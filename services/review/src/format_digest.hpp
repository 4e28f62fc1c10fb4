#pragma once
// The formatting Word applies to a submitted document, as the app reads it:
// a handful of distinct property sets, the page setup of each section and,
// per paragraph, its style, outline level and the runs that depart from it.
#include <cstddef>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace review {

struct line_spacing {
    std::string rule = "auto";  // "auto" (value: multiple of a line), "exact" or "atLeast" (value in pt)
    double value = 1;
};

struct format_props {
    std::optional<std::string> east_asia_font;  // normalised family name; nothing when unknown
    std::optional<std::string> ascii_font;
    std::optional<double> size_pt;
    bool bold = false;
    bool italic = false;
    std::string align = "left";  // "left", "center", "right", "both", "distribute"
    std::optional<double> first_line_chars;
    std::optional<double> first_line_pt;  // negative: a hanging indent
    double left_indent_pt = 0;
    line_spacing line;
    double before_pt = 0, after_pt = 0;
    std::optional<double> before_lines, after_lines;  // take precedence over the points in Word
};

struct page_margins {
    double top = 0, bottom = 0, left = 0, right = 0, header = 0, footer = 0, gutter = 0;
};

struct format_section {
    long long first = 0;  // `i` of the section's first paragraph
    double page_width_mm = 0, page_height_mm = 0;
    page_margins margins;
    std::string header, footer;
    std::optional<std::string> header_first, header_even;
    std::optional<std::string> page_number_format;
    std::optional<long long> page_number_start;
    bool title_page = false, even_and_odd_headers = false;
    std::optional<double> grid_line_pitch_pt;
};

struct format_run {
    std::string text;
    std::size_t props = 0;
};

struct format_paragraph {
    long long i = 0;
    std::string style;       // style id, "" for none
    std::string style_name;  // the style's w:name as written
    std::optional<int> outline;
    bool numbered = false;
    bool caption = false;  // its style descends from Caption, or it holds a SEQ field: a caption whatever its text
    std::size_t props = 0;
    std::vector<format_run> runs;  // runs whose properties differ from the paragraph's
};

struct format_digest {
    std::vector<format_props> props;
    std::vector<format_section> sections;
    std::vector<format_paragraph> paragraphs;
    std::map<std::string, long long, std::less<>> fields;  // cached field results: "toc", "seq", "ref", "pageRef"
};

/// Reads the submission's `format` object. A malformed one is refused with a
/// message naming the field at fault ("format.props[2].sizePt 应为数字").
std::expected<format_digest, std::string> parse_format_digest(const nlohmann::json& format);

}  // namespace review
