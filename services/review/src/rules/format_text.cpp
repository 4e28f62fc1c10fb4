// The type, indents and spacing of every paragraph against the school's
// format regulation, by the role the document gives it. One finding stands
// for every paragraph of a chapter that departs the same way, with their
// count: a student fixes a style once, not forty paragraphs one by one. A
// run set by hand inside a paragraph that is right is a departure of its own.
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "../format_words.hpp"
#include "../rule_pack.hpp"

namespace review {

namespace {

struct group {
    std::size_t first = 0;  // paragraph position of the first paragraph it covers
    std::size_t count = 0;
    std::string quote;
    paragraph_role role = paragraph_role::body;
    bool run = false;
    std::vector<departure> departures;
};

class format_text final : public rule_family {
public:
    explicit format_text(const rule_pack& pack)
        : m_body(pack.rule("format-body")),
          m_heading(pack.rule("format-heading")),
          m_caption(pack.rule("format-caption")),
          m_reference(pack.rule("format-reference")),
          m_run(pack.rule("format-run")),
          m_regulations(read_format_regulations(pack)) {}

    rule_output check(const document& doc, const review_context& ctx) const override {
        rule_output out;
        const auto regulation = m_regulations.find(ctx.format_pack);
        if (!doc.format || regulation == m_regulations.end()) return out;  // the page family says why
        const auto& digest = *doc.format;
        // Key: chapter, role, whether it is a run, and the departure in words.
        std::map<std::tuple<std::string, paragraph_role, bool, std::string>, group> groups;
        for (std::size_t p = 0; p < doc.paragraphs.size(); ++p) {
            const auto* f = p < doc.format_of.size() ? doc.format_of[p] : nullptr;
            if (!f) continue;
            const auto role = doc.roles[p];
            const auto rule = regulation->second.roles.find(role);
            if (rule == regulation->second.roles.end()) continue;
            const auto& text = doc.paragraphs[p].text;
            const auto departs =
                paragraph_departures(digest.props[f->props], rule->second, scripts_of(text), char_count(text));
            const auto& chapter = doc.paragraphs[p].chapter;
            if (!departs.empty()) {
                add(groups, {chapter, role, false, actual_words(departs) + "|" + expected_words(departs)}, p,
                    clip(trim(text), 40), role, false, departs);
                continue;
            }
            for (const auto& run : f->runs) {
                const auto run_departs = run_departures(digest.props[run.props], rule->second, scripts_of(run.text));
                if (run_departs.empty()) continue;
                add(groups, {chapter, role, true, actual_words(run_departs) + "|" + expected_words(run_departs)}, p,
                    trim(run.text), role, true, run_departs);
                break;  // one paragraph counts once for a kind of run
            }
        }
        std::vector<const group*> ordered;
        for (const auto& [key, g] : groups) ordered.push_back(&g);
        std::sort(ordered.begin(), ordered.end(), [](const group* a, const group* b) { return a->first < b->first; });
        for (const group* g : ordered) out.findings.push_back(finding_of(*g, regulation->second));
        return out;
    }

private:
    static void add(std::map<std::tuple<std::string, paragraph_role, bool, std::string>, group>& groups,
                    std::tuple<std::string, paragraph_role, bool, std::string> key, std::size_t p,
                    const std::string& quote, paragraph_role role, bool run, const std::vector<departure>& departs) {
        auto [it, added] = groups.try_emplace(std::move(key));
        if (added) it->second = {p, 0, quote, role, run, departs};
        ++it->second.count;
    }

    const rule_info& rule_for(const group& g) const {
        if (g.run) return m_run;
        switch (g.role) {
            case paragraph_role::chapter:
            case paragraph_role::section:
            case paragraph_role::subsection:
            case paragraph_role::heading4:
            case paragraph_role::abstract_heading:
            case paragraph_role::references_heading:
                return m_heading;
            case paragraph_role::caption:
                return m_caption;
            case paragraph_role::reference:
                return m_reference;
            default:
                return m_body;
        }
    }

    // Chinese words and a value that opens with a number or a Latin name read apart, as the other
    // values do: "应为 1.5 倍行距", "此处为 11 磅", but "此处为五号 Calibri".
    static std::string spaced(std::string_view lead, const std::string& value) {
        const bool latin = !value.empty() && static_cast<unsigned char>(value.front()) < 0x80;
        return std::string(lead) + (latin ? " " : "") + value;
    }

    finding finding_of(const group& g, const format_regulation& regulation) const {
        const rule_info& rule = rule_for(g);
        const std::string label(role_label(g.role));
        const auto want = expected_words(g.departures), have = actual_words(g.departures);
        const auto title = g.run ? label + spaced("中有文字设为", have) + "，" + spaced("应为", want)
                                 : label + spaced("应为", want) + "；" + spaced("此处为", have);
        return {
            .rule = &rule,
            .paragraph = g.first,
            .quote = g.quote,
            .title = title,
            .advice = fill(rule.advice, {{"role", label}, {"count", std::to_string(g.count)}}),
            .rewrite = std::nullopt,
            .count = g.count,
            .clause = regulation.basis(regulation.roles.at(g.role).clause),
        };
    }

    const rule_info& m_body;
    const rule_info& m_heading;
    const rule_info& m_caption;
    const rule_info& m_reference;
    const rule_info& m_run;
    std::map<std::string, format_regulation, std::less<>> m_regulations;
};

}  // namespace

std::unique_ptr<rule_family> make_format_text(const rule_pack& pack) { return std::make_unique<format_text>(pack); }

}  // namespace review
