// Headings nested deeper than the pack allows (three levels). The depth is the
// document's own reading of each heading's numbering: "4.1.2.3 …" is a fourth
// level, and so is "（一）" under 第一章 / 第一节 / 一、. Lines numbered "1." or
// "（1）" are not counted as headings: in most theses they are list items.
#include "../rule_pack.hpp"

namespace review {

namespace {

class deep_headings final : public rule_family {
public:
    explicit deep_headings(const rule_pack& pack)
        : m_rule(pack.rule("heading-too-deep")), m_max_depth(pack.file("lexicon/headings.json").value("maxDepth", 3)) {
        if (m_max_depth < 2 || m_max_depth > 5) throw pack_error("lexicon/headings.json 的 maxDepth 应在 2 到 5 之间");
    }

    rule_output check(const document& doc, const review_context&) const override {
        rule_output out;
        for (std::size_t p = 0; p < doc.paragraphs.size(); ++p) {
            const int depth = doc.heading_depth[p];
            if (depth <= m_max_depth) continue;
            auto quote = trim(doc.paragraphs[p].text);
            // Demoting the heading is a change of structure, not a mechanical edit: no rewrite.
            out.findings.push_back({
                .rule = &m_rule,
                .paragraph = p,
                .quote = quote,
                .title = fill(m_rule.title, {{"heading", clip(quote, 30)}, {"depth", std::to_string(depth)}}),
                .advice =
                    fill(m_rule.advice, {{"depth", std::to_string(depth)}, {"limit", std::to_string(m_max_depth)}}),
                .rewrite = std::nullopt,
            });
        }
        return out;
    }

private:
    const rule_info& m_rule;
    int m_max_depth;
};

}  // namespace

std::unique_ptr<rule_family> make_heading_depth(const rule_pack& pack) { return std::make_unique<deep_headings>(pack); }

}  // namespace review
