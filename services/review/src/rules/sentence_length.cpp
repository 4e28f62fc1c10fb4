// Sentences too long for academic Chinese: more than the pack's limit (60)
// characters between two sentence ends, in sentences written mainly in Chinese. Headings, captions and the reference
// list are not prose and are not measured.
#include <re2/re2.h>

#include "../rule_pack.hpp"

namespace review {

namespace {

class long_sentences final : public rule_family {
public:
    explicit long_sentences(const rule_pack& pack)
        : m_rule(pack.rule("sentence-length")), m_limit(pack.file("lexicon/sentence.json").value("maxChars", 60)) {
        if (m_limit < 20) throw pack_error("lexicon/sentence.json 的 maxChars 过小");
    }

    rule_output check(const document& doc, const review_context&) const override {
        static const RE2 caption(R"(^\s*[图表]\s*\d)");
        rule_output out;
        for (std::size_t p = 0; p < doc.body_end; ++p) {
            if (!doc.is_body_text(p) || RE2::PartialMatch(doc.paragraphs[p].text, caption)) continue;
            for (const auto& s : doc.sentences[p]) {
                const auto length = sentence_length(s.text);
                // The limit is one of academic Chinese; an English or Japanese
                // passage (an abstract, a quotation) is measured by other norms.
                if (length <= m_limit || !mainly_chinese(decode_utf8(s.text))) continue;
                const auto quote = trim(s.text);
                out.findings.push_back({
                    .rule = &m_rule,
                    .paragraph = p,
                    .quote = quote,
                    .title = fill(m_rule.title, {{"length", std::to_string(length)}}),
                    .advice =
                        fill(m_rule.advice, {{"length", std::to_string(length)}, {"limit", std::to_string(m_limit)}}),
                    .rewrite = split_at_comma(quote),
                });
            }
        }
        return out;
    }

private:
    // Splits the sentence at the "，" nearest its middle when both halves then
    // fit the limit; the comma becomes a full stop. No rewrite otherwise.
    std::optional<std::string> split_at_comma(const std::string& quote) const {
        const auto cps = decode_utf8(quote);
        const std::size_t middle = cps.size() / 2;
        std::optional<std::size_t> best;
        for (std::size_t k = 1; k + 1 < cps.size(); ++k) {
            if (cps[k] != U'，') continue;
            const auto distance = k > middle ? k - middle : middle - k;
            if (!best || distance < (*best > middle ? *best - middle : middle - *best)) best = k;
        }
        if (!best) return std::nullopt;
        const auto head = encode_utf8(std::u32string_view(cps).substr(0, *best)) + "。";
        const auto tail = encode_utf8(std::u32string_view(cps).substr(*best + 1));
        if (sentence_length(head) > m_limit || sentence_length(tail) > m_limit) return std::nullopt;
        return head + tail;
    }

    const rule_info& m_rule;
    std::size_t m_limit;
};

}  // namespace

std::unique_ptr<rule_family> make_sentence_length(const rule_pack& pack) {
    return std::make_unique<long_sentences>(pack);
}

}  // namespace review
