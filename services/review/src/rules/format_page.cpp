// The page setup of every section (paper size, margins, header text) against
// the school's format regulation, and what the review says about format it
// did not check: no regulation chosen, no formatting sent, and what only the
// laid-out pages show (odd and even headers, where chapters start, the page
// numbers in the table of contents), which is not guessed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "../format_pack.hpp"
#include "../rule_pack.hpp"

namespace review {

namespace {

std::string mm(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    std::string out(buffer);
    if (out.ends_with(".0")) out.resize(out.size() - 2);
    return out;
}

std::string paper_words(double w, double h) {
    struct named {
        double w, h;
        const char* name;
    };
    static constexpr named papers[] = {{210, 297, "A4"}, {297, 420, "A3"},        {148, 210, "A5"},
                                       {176, 250, "B5"}, {182, 257, "B5（JIS）"}, {215.9, 279.4, "Letter"}};
    const double small = std::min(w, h), large = std::max(w, h);
    for (const auto& p : papers)
        if (std::abs(p.w - small) < 1 && std::abs(p.h - large) < 1)
            return std::string(p.name) + "（" + mm(w) + " × " + mm(h) + " mm）";
    return mm(w) + " × " + mm(h) + " mm";
}

std::string squeezed(std::string_view text) {
    std::string out;
    for (const char32_t cp : decode_utf8(text))
        if (!is_space(cp)) append_utf8(out, cp);
    return out;
}

struct page_group {
    std::size_t first = 0;
    std::size_t count = 0;
    std::string title;
    std::string quote;
    std::string clause;
    severity sev = severity::p1;
};

class format_page final : public rule_family {
public:
    explicit format_page(const rule_pack& pack)
        : m_rule(pack.rule("format-page")), m_regulations(read_format_regulations(pack)) {}

    rule_output check(const document& doc, const review_context& ctx) const override {
        rule_output out;
        if (ctx.format_pack.empty()) {
            out.notices.push_back("未检查格式：没有选择学校格式规范");
            return out;
        }
        const auto regulation = m_regulations.find(ctx.format_pack);
        if (regulation == m_regulations.end()) {
            out.notices.push_back("未检查格式：没有格式规范包 " + ctx.format_pack);
            return out;
        }
        const auto& s = regulation->second;
        if (!doc.format) {
            out.notices.push_back("未检查格式：提交内容不含格式信息（应用版本较旧或为模拟评审），无法按《" +
                                  s.regulation + "》检查");
            return out;
        }
        out.notices.push_back("格式按" + s.school + "《" + s.regulation + "》（" + s.year + "）检查");
        out.notices.push_back("未检查需要分页排版才能判断的格式：奇偶页页眉、各章是否另页起排、目录中的页码");
        const auto& fields = doc.format->fields;
        const auto cached = [&](const char* key) {
            const auto it = fields.find(key);
            return it != fields.end() && it->second > 0;
        };
        if (cached("toc") || cached("seq") || cached("ref") || cached("pageRef"))
            out.notices.push_back("目录、题注编号与交叉引用是 Word 保存的域结果，可能未更新；未据此检查");

        std::map<std::string, page_group> groups;  // by the finding's title
        for (const auto& section : doc.format->sections) {
            const auto first = first_paragraph(doc, section.first);
            if (!first) continue;
            const bool landscape = section.page_width_mm > section.page_height_mm;
            if (s.paper) check_paper(groups, section, *s.paper, s, *first);
            // A landscape section turns its margins with the page; the regulation speaks of upright pages.
            if (s.margins && !landscape) check_margins(groups, section, *s.margins, s, *first);
            if (s.header && holds_text(doc, section)) check_header(groups, section, *s.header, s, *first);
        }
        std::vector<const page_group*> ordered;
        for (const auto& [title, g] : groups) ordered.push_back(&g);
        std::sort(ordered.begin(), ordered.end(),
                  [](const page_group* a, const page_group* b) { return a->first < b->first; });
        for (const auto* g : ordered)
            out.findings.push_back({
                .rule = &m_rule,
                .paragraph = g->first,
                .quote = g->quote,
                .title = g->title,
                .advice = fill(m_rule.advice, {{"count", std::to_string(g->count)}}),
                .rewrite = std::nullopt,
                .sev = g->sev,
                .count = g->count,
                .clause = g->clause,
            });
        return out;
    }

private:
    static std::optional<std::size_t> first_paragraph(const document& doc, long long first_i) {
        for (std::size_t p = 0; p < doc.paragraphs.size(); ++p)
            if (doc.paragraphs[p].i >= first_i) return p;
        return std::nullopt;
    }

    // The header rule is for the thesis proper: a cover or front-matter section may have none.
    static bool holds_text(const document& doc, const format_section& section) {
        const auto& sections = doc.format->sections;
        long long end = std::numeric_limits<long long>::max();
        for (const auto& other : sections)
            if (other.first > section.first) end = std::min(end, other.first);
        for (std::size_t p = 0; p < doc.paragraphs.size(); ++p) {
            const auto i = doc.paragraphs[p].i;
            if (i < section.first || i >= end) continue;
            if (doc.roles[p] == paragraph_role::body || doc.roles[p] == paragraph_role::chapter) return true;
        }
        return false;
    }

    static void add(std::map<std::string, page_group>& groups, const std::string& title, const std::string& quote,
                    const std::string& clause, severity sev, std::size_t first) {
        auto [it, added] = groups.try_emplace(title);
        if (added) it->second = {first, 0, title, quote, clause, sev};
        ++it->second.count;
    }

    static void check_paper(std::map<std::string, page_group>& groups, const format_section& section,
                            const paper_rule& rule, const format_regulation& regulation, std::size_t first) {
        const double small = std::min(section.page_width_mm, section.page_height_mm);
        const double large = std::max(section.page_width_mm, section.page_height_mm);
        const double tol = regulation.tolerance.paper_mm;
        if (std::abs(small - std::min(rule.width_mm, rule.height_mm)) <= tol &&
            std::abs(large - std::max(rule.width_mm, rule.height_mm)) <= tol)
            return;
        const auto have = paper_words(section.page_width_mm, section.page_height_mm);
        add(groups, "纸张应为 " + paper_words(rule.width_mm, rule.height_mm) + "；此处为 " + have, "纸张 " + have,
            regulation.basis(rule.clause), severity::p1, first);
    }

    static void check_margins(std::map<std::string, page_group>& groups, const format_section& section,
                              const margins_rule& rule, const format_regulation& regulation, std::size_t first) {
        std::string want, have;
        const auto side = [&](const char* name, const std::optional<double>& expected, double actual) {
            if (!expected || std::abs(*expected - actual) <= regulation.tolerance.margin_mm) return;
            want += std::string(want.empty() ? "" : "、") + name + " " + mm(*expected) + " mm";
            have += std::string(have.empty() ? "" : "、") + name + " " + mm(actual) + " mm";
        };
        const auto& m = section.margins;
        side("上", rule.top, m.top);
        side("下", rule.bottom, m.bottom);
        side("左", rule.left, m.left);
        side("右", rule.right, m.right);
        side("页眉", rule.header, m.header);
        side("页脚", rule.footer, m.footer);
        side("装订线", rule.gutter, m.gutter);
        if (want.empty()) return;
        add(groups, "页边距应为" + want + "；此处为" + have, "页边距 " + have, regulation.basis(rule.clause),
            severity::p1, first);
    }

    static void check_header(std::map<std::string, page_group>& groups, const format_section& section,
                             const header_rule& rule, const format_regulation& regulation, std::size_t first) {
        const auto have = squeezed(section.header);
        std::string want;
        for (const auto& text : rule.texts) {
            if (have.find(squeezed(text)) != std::string::npos) return;
            want += (want.empty() ? "「" : "或「") + text + "」";
        }
        const auto title = section.header.empty() ? "页眉应为" + want + "；此处没有页眉"
                                                  : "页眉应为" + want + "；此处为「" + trim(section.header) + "」";
        add(groups, title, section.header.empty() ? "（无页眉）" : trim(section.header), regulation.basis(rule.clause),
            severity::p2, first);
    }

    const rule_info& m_rule;
    std::map<std::string, format_regulation, std::less<>> m_regulations;
};

}  // namespace

std::unique_ptr<rule_family> make_format_page(const rule_pack& pack) { return std::make_unique<format_page>(pack); }

}  // namespace review
