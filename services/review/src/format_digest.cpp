/*
 * Reads the formatting digest the app sends, as JSON, into a format_digest, and refuses the whole
 * digest at the first malformed field. The field readers treat a missing or null key as absent. On
 * a bad value they throw bad_field carrying the dotted path of that value and the kind it should
 * be, and parse_format_digest turns that message into its unexpected result. Props are read first
 * because each paragraph and run refers to one by index. Sections, paragraphs and the optional
 * field counts follow.
 */
#include "format_digest.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace review {

namespace {

using json = nlohmann::json;

// Thrown inside the reader only; parse_format_digest turns it into its refusal.
struct bad_field {
    // The full refusal text, e.g. "format.props[2].sizePt 应为正数（磅）".
    std::string message;
};

[[noreturn]] void refuse(const std::string& path, std::string_view kind) {
    throw bad_field{path + " 应为" + std::string(kind)};
}

// A null value counts as absent, so optional readers fall back to their default and required
// readers refuse it.
const json* member(const json& obj, const char* key) {
    const auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

std::optional<double> opt_number(const json& obj, const char* key, const std::string& path) {
    const json* v = member(obj, key);
    if (!v) return std::nullopt;
    // Both non-numbers and non-finite numbers are refused, so callers only ever see ordinary
    // doubles.
    if (!v->is_number() || !std::isfinite(v->get<double>())) refuse(path + "." + key, "数字");
    return v->get<double>();
}

double number(const json& obj, const char* key, const std::string& path, double absent) {
    return opt_number(obj, key, path).value_or(absent);
}

std::optional<std::string> opt_text(const json& obj, const char* key, const std::string& path) {
    const json* v = member(obj, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) refuse(path + "." + key, "文本");
    return v->get<std::string>();
}

bool flag(const json& obj, const char* key, const std::string& path) {
    const json* v = member(obj, key);
    if (!v) return false;
    if (!v->is_boolean()) refuse(path + "." + key, "true 或 false");
    return v->get<bool>();
}

// Required: a missing or null key is refused like a non-number. Any number type passes if its
// value is whole and between 0 and 1e15, so 3.0 is accepted while 3.5 and -1 are refused. The
// upper bound keeps the cast to long long in range.
long long whole(const json& obj, const char* key, const std::string& path) {
    const json* v = member(obj, key);
    if (!v || !v->is_number()) refuse(path + "." + key, "非负整数");
    const double d = v->get<double>();
    if (d < 0 || d != std::floor(d) || d > 1e15) refuse(path + "." + key, "非负整数");
    return static_cast<long long>(d);
}

// Unlike member, this does not skip null: a null value fails is_array and is refused, so each
// array read here is required.
const json& array_of(const json& obj, const char* key, const std::string& path) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_array()) refuse(path + "." + key, "数组");
    return *it;
}

format_props read_props(const json& p, const std::string& path) {
    if (!p.is_object()) refuse(path, "对象");
    format_props out;
    out.east_asia_font = opt_text(p, "eastAsiaFont", path);
    out.ascii_font = opt_text(p, "asciiFont", path);
    out.size_pt = opt_number(p, "sizePt", path);
    // Sizes must lie in (0, 1638] points, so 0 and 1638.5 are both refused.
    if (out.size_pt && (*out.size_pt <= 0 || *out.size_pt > 1638)) refuse(path + ".sizePt", "正数（磅）");
    out.bold = flag(p, "bold", path);
    out.italic = flag(p, "italic", path);
    // Alignment, when given, must be one of the five names; anything else refuses the digest
    // rather than being ignored.
    if (auto align = opt_text(p, "align", path)) {
        static constexpr std::array<std::string_view, 5> known = {"left", "center", "right", "both", "distribute"};
        if (std::find(known.begin(), known.end(), *align) == known.end())
            refuse(path + ".align", " left、center、right、both 或 distribute");
        out.align = std::move(*align);
    }
    out.first_line_chars = opt_number(p, "firstLineChars", path);
    out.first_line_pt = opt_number(p, "firstLinePt", path);
    out.left_indent_pt = number(p, "leftIndentPt", path, 0);
    // The line spacing object is optional. When it is present, its rule defaults to "auto" and its
    // value must be given and be positive.
    if (const json* line = member(p, "line")) {
        if (!line->is_object()) refuse(path + ".line", "对象");
        auto rule = opt_text(*line, "rule", path + ".line").value_or("auto");
        if (rule != "auto" && rule != "exact" && rule != "atLeast")
            refuse(path + ".line.rule", " auto、exact 或 atLeast");
        const auto value = opt_number(*line, "value", path + ".line");
        if (!value || *value <= 0) refuse(path + ".line.value", "正数");
        out.line = {std::move(rule), *value};
    }
    out.before_pt = number(p, "beforePt", path, 0);
    out.after_pt = number(p, "afterPt", path, 0);
    out.before_lines = opt_number(p, "beforeLines", path);
    out.after_lines = opt_number(p, "afterLines", path);
    return out;
}

format_section read_section(const json& s, const std::string& path) {
    if (!s.is_object()) refuse(path, "对象");
    format_section out;
    out.first = whole(s, "first", path);
    // A missing page size reads as 0 and is then refused, so width and height are in effect
    // required, as is the marginsMm object. Each single margin defaults to 0.
    out.page_width_mm = number(s, "pageWidthMm", path, 0);
    out.page_height_mm = number(s, "pageHeightMm", path, 0);
    if (out.page_width_mm <= 0 || out.page_height_mm <= 0) refuse(path + ".pageWidthMm/pageHeightMm", "正数（毫米）");
    const json* margins = member(s, "marginsMm");
    if (!margins || !margins->is_object()) refuse(path + ".marginsMm", "对象");
    const auto mp = path + ".marginsMm";
    out.margins = {number(*margins, "top", mp, 0),    number(*margins, "bottom", mp, 0),
                   number(*margins, "left", mp, 0),   number(*margins, "right", mp, 0),
                   number(*margins, "header", mp, 0), number(*margins, "footer", mp, 0),
                   number(*margins, "gutter", mp, 0)};
    out.header = opt_text(s, "header", path).value_or("");
    out.footer = opt_text(s, "footer", path).value_or("");
    out.header_first = opt_text(s, "headerFirst", path);
    out.header_even = opt_text(s, "headerEven", path);
    out.page_number_format = opt_text(s, "pageNumberFormat", path);
    // The start number is read only when present and non-null; once present it must be a
    // non-negative whole number.
    if (member(s, "pageNumberStart")) out.page_number_start = whole(s, "pageNumberStart", path);
    out.title_page = flag(s, "titlePage", path);
    out.even_and_odd_headers = flag(s, "evenAndOddHeaders", path);
    out.grid_line_pitch_pt = opt_number(s, "gridLinePitchPt", path);
    return out;
}

// The index must point into the props already read: with 4 props, p = 0 to 3 is accepted and p = 4
// is refused. whole has ruled out negatives, so the cast is exact.
std::size_t props_index(const json& obj, const std::string& path, std::size_t count) {
    const auto index = whole(obj, "p", path);
    if (static_cast<std::size_t>(index) >= count) refuse(path + ".p", "props 中已有的序号");
    return static_cast<std::size_t>(index);
}

format_paragraph read_paragraph(const json& p, const std::string& path, std::size_t props_count) {
    if (!p.is_object()) refuse(path, "对象");
    format_paragraph out;
    out.i = whole(p, "i", path);
    out.style = opt_text(p, "style", path).value_or("");
    out.style_name = opt_text(p, "styleName", path).value_or("");
    // An outline level, when given, must be 0 to 9.
    if (member(p, "outline")) {
        const auto level = whole(p, "outline", path);
        if (level > 9) refuse(path + ".outline", " 0 到 9 的整数");
        out.outline = static_cast<int>(level);
    }
    out.numbered = flag(p, "numbered", path);
    out.caption = flag(p, "caption", path);
    out.props = props_index(p, path, props_count);
    // Runs are optional. Each run's text defaults to empty and its props index is checked like the
    // paragraph's own.
    if (member(p, "runs")) {
        const auto& runs = array_of(p, "runs", path);
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const auto rp = path + ".runs[" + std::to_string(k) + "]";
            if (!runs[k].is_object()) refuse(rp, "对象");
            out.runs.push_back({opt_text(runs[k], "text", rp).value_or(""), props_index(runs[k], rp, props_count)});
        }
    }
    return out;
}

}  // namespace

std::expected<format_digest, std::string> parse_format_digest(const json& format) {
    try {
        if (!format.is_object()) refuse("format", "对象");
        const json* version = member(format, "v");
        // The version is checked apart from refuse and gets its own message. It must be the
        // integer 1; a 1.0 sent as a float fails is_number_integer.
        if (!version || !version->is_number_integer() || version->get<long long>() != 1)
            return std::unexpected(std::string("format.v 应为 1（本服务只读第 1 版格式摘要）"));
        format_digest digest;
        // Props must be complete before paragraphs are read, because read_paragraph checks indices
        // against digest.props.size().
        const auto& props = array_of(format, "props", "format");
        for (std::size_t k = 0; k < props.size(); ++k)
            digest.props.push_back(read_props(props[k], "format.props[" + std::to_string(k) + "]"));
        const auto& sections = array_of(format, "sections", "format");
        for (std::size_t k = 0; k < sections.size(); ++k)
            digest.sections.push_back(read_section(sections[k], "format.sections[" + std::to_string(k) + "]"));
        const auto& paragraphs = array_of(format, "paragraphs", "format");
        for (std::size_t k = 0; k < paragraphs.size(); ++k)
            digest.paragraphs.push_back(
                read_paragraph(paragraphs[k], "format.paragraphs[" + std::to_string(k) + "]", digest.props.size()));
        if (const json* fields = member(format, "fields")) {
            if (!fields->is_object()) refuse("format.fields", "对象");
            // Each field count must be a non-negative whole number, stored under its own name.
            for (const auto& [name, count] : fields->items())
                digest.fields[name] = whole(*fields, name.c_str(), "format.fields");
        }
        return digest;
    } catch (const bad_field& e) {
        return std::unexpected(e.message);
    }
}

}  // namespace review
