#include "format_words.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "text.hpp"

namespace review {

namespace {

// The few names Word writes for the same Chinese faces; the app folds most aliases already.
struct font_alias {
    std::string_view name;
    std::string_view face;
};
constexpr std::array<font_alias, 12> font_aliases = {{{"simsun", "宋体"},
                                                      {"nsimsun", "新宋体"},
                                                      {"simhei", "黑体"},
                                                      {"kaiti", "楷体"},
                                                      {"kaiti_gb2312", "楷体"},
                                                      {"楷体_gb2312", "楷体"},
                                                      {"fangsong", "仿宋"},
                                                      {"fangsong_gb2312", "仿宋"},
                                                      {"仿宋_gb2312", "仿宋"},
                                                      {"microsoft yahei", "微软雅黑"},
                                                      {"times", "times new roman"},
                                                      {"timesnewroman", "times new roman"}}};

std::string font_key(std::string_view name) {
    std::string out = trim(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& a : font_aliases)
        if (out == a.name) return std::string(a.face);
    return out;
}

bool same_font(std::string_view a, std::string_view b) { return font_key(a) == font_key(b); }

// A Latin face name reads apart from the size before it: "五号 Calibri", but "小四号宋体".
std::string size_and_font(const std::string& size, const std::string& font) {
    if (size.empty()) return font;
    if (font.empty()) return size;
    const bool latin = static_cast<unsigned char>(font.front()) < 0x80;
    return size + (latin || size.ends_with("磅") ? " " : "") + font;
}

std::string indent_words(double chars) {
    if (std::abs(chars) < 0.05) return "无首行缩进";
    if (chars < 0) return "悬挂缩进 " + decimal(-chars) + " 字符";
    return "首行缩进 " + decimal(chars) + " 字符";
}

std::string spacing_words(const char* side, double value, bool lines) {
    if (std::abs(value) < 0.01) return std::string(side) + " 0";
    return std::string(side) + " " + decimal(value) + (lines ? " 行" : " 磅");
}

// Word's "行" for spacing before and after is twelve points.
constexpr double points_per_line = 12;

void compare_spacing(std::vector<departure>& out, const char* property, const char* side, std::optional<double> want_pt,
                     std::optional<double> want_lines, double have_pt, std::optional<double> have_lines,
                     const format_tolerance& tol) {
    if (!want_pt && !want_lines) return;
    const bool in_lines = want_lines.has_value();
    const double want = in_lines ? *want_lines : *want_pt;
    double have = 0;
    if (in_lines)
        have = have_lines ? *have_lines : have_pt / points_per_line;
    else
        have = have_lines ? *have_lines * points_per_line : have_pt;
    if (std::abs(want - have) <= (in_lines ? tol.spacing_lines : tol.spacing_pt)) return;
    const bool have_in_lines = have_lines.has_value();
    out.push_back({property, spacing_words(side, want, in_lines),
                   spacing_words(side, have_in_lines ? *have_lines : have_pt, have_in_lines)});
}

void compare_type(std::vector<departure>& out, const format_props& props, const role_format& rule, script_use use) {
    if (rule.size_pt && props.size_pt && std::abs(*rule.size_pt - *props.size_pt) > rule.tolerance.size_pt)
        out.push_back({"size", size_words(*rule.size_pt), size_words(*props.size_pt)});
    if (use.han && rule.east_asia_font && props.east_asia_font &&
        !same_font(*rule.east_asia_font, *props.east_asia_font))
        out.push_back({"eastAsiaFont", *rule.east_asia_font, *props.east_asia_font});
    if (use.latin && rule.ascii_font && props.ascii_font && !same_font(*rule.ascii_font, *props.ascii_font))
        out.push_back({"asciiFont", "西文 " + *rule.ascii_font, "西文 " + *props.ascii_font});
    if (rule.bold && *rule.bold != props.bold)
        out.push_back({"bold", *rule.bold ? "加粗" : "不加粗", props.bold ? "加粗" : "不加粗"});
}

}  // namespace

script_use scripts_of(std::string_view text) {
    script_use use;
    for (const char32_t cp : decode_utf8(text)) {
        if (is_han(cp)) use.han = true;
        if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9')) use.latin = true;
        if (use.han && use.latin) break;
    }
    return use;
}

std::vector<departure> run_departures(const format_props& props, const role_format& rule, script_use use) {
    std::vector<departure> out;
    compare_type(out, props, rule, use);
    return out;
}

std::vector<departure> paragraph_departures(const format_props& props, const role_format& rule, script_use use,
                                            std::size_t chars) {
    std::vector<departure> out;
    compare_type(out, props, rule, use);
    if (rule.align && *rule.align != props.align) {
        // A line too short to wrap looks the same justified or left-aligned.
        const auto kind = [](const std::string& a) { return a == "both" ? std::string("left") : a; };
        if (chars >= 40 || kind(*rule.align) != kind(props.align))
            out.push_back({"align", align_words(*rule.align), align_words(props.align)});
    }
    if (rule.first_line_chars) {
        double have = 0;
        if (props.first_line_chars)
            have = *props.first_line_chars;
        else if (props.first_line_pt)
            have = *props.first_line_pt / props.size_pt.value_or(rule.size_pt.value_or(12));
        if (std::abs(have - *rule.first_line_chars) > rule.tolerance.indent_chars)
            out.push_back({"indent", indent_words(*rule.first_line_chars), indent_words(have)});
    }
    if (rule.line) {
        const auto& want = *rule.line;
        const auto& have = props.line;
        const double tol = want.rule == "auto" ? rule.tolerance.line_multiple : rule.tolerance.line_pt;
        if (want.rule != have.rule || std::abs(want.value - have.value) > tol)
            out.push_back({"line", line_words(want), line_words(have)});
    }
    compare_spacing(out, "before", "段前", rule.before_pt, rule.before_lines, props.before_pt, props.before_lines,
                    rule.tolerance);
    compare_spacing(out, "after", "段后", rule.after_pt, rule.after_lines, props.after_pt, props.after_lines,
                    rule.tolerance);
    return out;
}

namespace {

std::string side_words(const std::vector<departure>& list, bool expected) {
    std::string size, font, out;
    std::vector<std::string> rest;
    for (const auto& d : list) {
        const auto& words = expected ? d.expected : d.actual;
        if (d.property == "size")
            size = words;
        else if (d.property == "eastAsiaFont")
            font = words;
        else
            rest.push_back(words);
    }
    if (!size.empty() || !font.empty()) rest.insert(rest.begin(), size_and_font(size, font));
    for (const auto& part : rest) {
        if (!out.empty()) out += "、";
        out += part;
    }
    return out;
}

}  // namespace

std::string expected_words(const std::vector<departure>& list) { return side_words(list, true); }
std::string actual_words(const std::vector<departure>& list) { return side_words(list, false); }

}  // namespace review
