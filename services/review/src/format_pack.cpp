#include "format_pack.hpp"

#include <array>
#include <cmath>
#include <cstdio>

#include "rule_pack.hpp"

namespace review {

namespace {

using json = nlohmann::json;

struct size_name {
    double pt;
    std::string_view name;
};

constexpr std::array<size_name, 16> size_names = {{{42, "初号"},
                                                   {36, "小初号"},
                                                   {26, "一号"},
                                                   {24, "小一号"},
                                                   {22, "二号"},
                                                   {18, "小二号"},
                                                   {16, "三号"},
                                                   {15, "小三号"},
                                                   {14, "四号"},
                                                   {12, "小四号"},
                                                   {10.5, "五号"},
                                                   {9, "小五号"},
                                                   {7.5, "六号"},
                                                   {6.5, "小六号"},
                                                   {5.5, "七号"},
                                                   {5, "八号"}}};

class reader {
public:
    reader(std::string_view file) : m_file(file) {}

    [[noreturn]] void fail(const std::string& path, std::string_view what) const {
        throw pack_error(m_file + " 的 " + path + " " + std::string(what));
    }

    std::optional<double> number(const json& obj, const char* key, const std::string& path,
                                 bool positive = false) const {
        const auto it = obj.find(key);
        if (it == obj.end()) return std::nullopt;
        if (!it->is_number() || !std::isfinite(it->get<double>())) fail(path + "." + key, "应为数字");
        if (positive && it->get<double>() <= 0) fail(path + "." + key, "应为正数");
        return it->get<double>();
    }

    std::optional<std::string> text(const json& obj, const char* key, const std::string& path) const {
        const auto it = obj.find(key);
        if (it == obj.end()) return std::nullopt;
        if (!it->is_string() || it->get<std::string>().empty()) fail(path + "." + key, "应为非空文本");
        return it->get<std::string>();
    }

    std::string required_text(const json& obj, const char* key, const std::string& path) const {
        auto value = text(obj, key, path);
        if (!value) fail(path + "." + key, "缺失");
        return *value;
    }

    // Every rule must say where it comes from, so each finding can cite it.
    std::string clause(const json& obj, const std::string& path) const {
        if (!obj.contains("clause")) fail(path, "缺少 clause（规范条款，如「第 3.2 条」）");
        return required_text(obj, "clause", path);
    }

    format_tolerance tolerance(const json& obj, const std::string& path, format_tolerance base) const {
        const auto it = obj.find("tolerance");
        if (it == obj.end()) return base;
        if (!it->is_object()) fail(path + ".tolerance", "应为对象");
        const auto tp = path + ".tolerance";
        const auto take = [&](const char* key, double& target) {
            if (auto v = number(*it, key, tp)) {
                if (*v < 0) fail(tp + "." + key, "不应为负数");
                target = *v;
            }
        };
        take("sizePt", base.size_pt);
        take("indentChars", base.indent_chars);
        take("lineMultiple", base.line_multiple);
        take("linePt", base.line_pt);
        take("spacingPt", base.spacing_pt);
        take("spacingLines", base.spacing_lines);
        take("marginMm", base.margin_mm);
        take("paperMm", base.paper_mm);
        return base;
    }

    role_format role(const json& r, const std::string& path, const format_tolerance& base) const {
        if (!r.is_object()) fail(path, "应为对象");
        role_format out;
        out.clause = clause(r, path);
        out.east_asia_font = text(r, "eastAsiaFont", path);
        out.ascii_font = text(r, "asciiFont", path);
        out.size_pt = number(r, "sizePt", path, true);
        if (const auto it = r.find("bold"); it != r.end()) {
            if (!it->is_boolean()) fail(path + ".bold", "应为 true 或 false");
            out.bold = it->get<bool>();
        }
        out.align = text(r, "align", path);
        if (out.align && align_words(*out.align).empty())
            fail(path + ".align", "应为 left、center、right、both 或 distribute");
        out.first_line_chars = number(r, "firstLineChars", path);
        if (const auto it = r.find("line"); it != r.end()) {
            if (!it->is_object()) fail(path + ".line", "应为对象");
            const auto rule = required_text(*it, "rule", path + ".line");
            if (rule != "auto" && rule != "exact" && rule != "atLeast")
                fail(path + ".line.rule", "应为 auto、exact 或 atLeast");
            const auto value = number(*it, "value", path + ".line", true);
            if (!value) fail(path + ".line.value", "缺失");
            out.line = line_spacing{rule, *value};
        }
        out.before_pt = number(r, "beforePt", path);
        out.after_pt = number(r, "afterPt", path);
        out.before_lines = number(r, "beforeLines", path);
        out.after_lines = number(r, "afterLines", path);
        if ((out.before_pt && out.before_lines) || (out.after_pt && out.after_lines))
            fail(path, "的段前（段后）只能以磅或行之一给出");
        out.tolerance = tolerance(r, path, base);
        return out;
    }

private:
    std::string m_file;
};

}  // namespace

std::string decimal(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string out(buffer);
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

std::string format_regulation::basis(std::string_view clause) const {
    return "依据：《" + regulation + "》" + std::string(clause);
}

std::string size_words(double pt) {
    for (const auto& s : size_names)
        if (std::abs(s.pt - pt) < 0.01) return std::string(s.name);
    return decimal(pt) + " 磅";
}

std::string line_words(const line_spacing& line) {
    if (line.rule == "exact") return "固定值 " + decimal(line.value) + " 磅";
    if (line.rule == "atLeast") return "最小值 " + decimal(line.value) + " 磅";
    if (std::abs(line.value - 1) < 0.01) return "单倍行距";
    if (std::abs(line.value - 2) < 0.01) return "2 倍行距";
    return decimal(line.value) + " 倍行距";
}

std::string align_words(std::string_view align) {
    if (align == "left") return "左对齐";
    if (align == "center") return "居中";
    if (align == "right") return "右对齐";
    if (align == "both") return "两端对齐";
    if (align == "distribute") return "分散对齐";
    return {};
}

format_regulation parse_format_regulation(const json& data, std::string_view id, std::string_view file) {
    const reader in(file);
    if (!data.is_object()) in.fail("内容", "应为 JSON 对象");
    format_regulation regulation;
    regulation.id = id;
    regulation.school = in.required_text(data, "school", "顶层");
    regulation.regulation = in.required_text(data, "regulation", "顶层");
    regulation.year = in.required_text(data, "year", "顶层");
    regulation.source = in.required_text(data, "source", "顶层");
    regulation.tolerance = in.tolerance(data, "顶层", {});
    if (const auto page = data.find("page"); page != data.end()) {
        if (!page->is_object()) in.fail("page", "应为对象");
        if (const auto paper = page->find("paper"); paper != page->end()) {
            const auto w = in.number(*paper, "widthMm", "page.paper", true);
            const auto h = in.number(*paper, "heightMm", "page.paper", true);
            if (!w || !h) in.fail("page.paper", "缺少 widthMm 或 heightMm");
            regulation.paper = paper_rule{*w, *h, in.clause(*paper, "page.paper")};
        }
        if (const auto m = page->find("margins"); m != page->end()) {
            margins_rule rule;
            for (auto [key, target] :
                 {std::pair{"top", &rule.top}, std::pair{"bottom", &rule.bottom}, std::pair{"left", &rule.left},
                  std::pair{"right", &rule.right}, std::pair{"header", &rule.header}, std::pair{"footer", &rule.footer},
                  std::pair{"gutter", &rule.gutter}})
                *target = in.number(*m, key, "page.margins");
            if (!rule.top && !rule.bottom && !rule.left && !rule.right) in.fail("page.margins", "没有任何边距");
            rule.clause = in.clause(*m, "page.margins");
            regulation.margins = std::move(rule);
        }
        if (const auto h = page->find("header"); h != page->end()) {
            header_rule rule;
            const auto text = h->find("text");
            if (text != h->end() && text->is_array()) {
                for (const auto& t : *text) {
                    if (!t.is_string() || t.get<std::string>().empty())
                        in.fail("page.header.text", "含有空项或非字符串");
                    rule.texts.push_back(t.get<std::string>());
                }
                if (rule.texts.empty()) in.fail("page.header.text", "不应为空");
            } else {
                rule.texts.push_back(in.required_text(*h, "text", "page.header"));
            }
            rule.clause = in.clause(*h, "page.header");
            regulation.header = std::move(rule);
        }
    }
    const auto roles = data.find("roles");
    if (roles == data.end() || !roles->is_object() || roles->empty()) in.fail("roles", "应为非空对象");
    for (const auto& [key, rule] : roles->items()) {
        const auto role = role_from_key(key);
        if (!role || *role == paragraph_role::other || *role == paragraph_role::cover)
            in.fail("roles." + key, "不是可检查的段落角色");
        regulation.roles.emplace(*role, in.role(rule, "roles." + key, regulation.tolerance));
    }
    return regulation;
}

std::map<std::string, format_regulation, std::less<>> read_format_regulations(const rule_pack& pack) {
    std::map<std::string, format_regulation, std::less<>> regulations;
    constexpr std::string_view folder = "formats/";
    for (const auto& [path, content] : pack.files) {
        if (!path.starts_with(folder)) continue;
        const auto id = path.substr(folder.size(), path.size() - folder.size() - 5);  // without ".json"
        regulations.emplace(id, parse_format_regulation(content, id, path));
    }
    return regulations;
}

}  // namespace review
