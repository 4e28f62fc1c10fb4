// Sentences too long for academic Chinese: more than the pack's limit of
// reading units between two sentence ends, in sentences written mainly in
// Chinese. A unit is what a reader reads: a Chinese character, or a whole
// Latin word or number. Headings, captions, keyword lines and the reference
// list are not prose and are not measured; a label ("摘要：", "结果：") is not
// part of the sentence it introduces.
#include <re2/re2.h>

#include <algorithm>

#include "../rule_pack.hpp"

namespace review {

namespace {

// Lines of the front matter that list terms rather than say something.
const RE2& listing_line() {
    static const RE2 re(
        R"(^\s*(?:关键词|关键字|主题词|[Kk]ey\s*[Ww]ords?|中图分类号|文献标识码|文章编号|DOI)\s*[：:])");
    return re;
}

// The label of a structured abstract's part: "目的：", "结果 ", "【方法】".
const RE2& part_label() {
    static const RE2 re(
        R"(^(\s*(?:[【\[]\s*)?(?:目的|方法|结果|结论|背景|目标|对象|意义|讨论|材料与方法)\s*(?:[】\]]\s*|[：:]\s*|\s+)))");
    return re;
}

bool is_opening(char32_t cp) {
    return cp == U'（' || cp == U'(' || cp == U'“' || cp == U'《' || cp == U'「' || cp == U'【';
}
bool is_closing(char32_t cp) {
    return cp == U'）' || cp == U')' || cp == U'”' || cp == U'》' || cp == U'」' || cp == U'】';
}

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text.starts_with(w); });
}

class long_sentences final : public rule_family {
public:
    explicit long_sentences(const rule_pack& pack)
        : m_rule(pack.rule("sentence-length")), m_limit(pack.file("lexicon/sentence.json").value("maxUnits", 80)) {
        if (m_limit < 20) throw pack_error("lexicon/sentence.json 的 maxUnits 过小");
    }

    rule_output check(const document& doc, const review_context&) const override {
        static const RE2 caption(R"(^\s*[图表]\s*\d)");
        rule_output out;
        for (std::size_t p = 0; p < doc.body_end; ++p) {
            const auto& text = doc.paragraphs[p].text;
            if (!doc.is_body_text(p) || RE2::PartialMatch(text, caption)) continue;
            const auto label = abstract_label_length(text);
            for (const auto& s : doc.sentences[p]) {
                auto body = std::string_view(s.text);
                if (s.offset < label) body.remove_prefix(std::min(body.size(), label - s.offset));
                if (RE2::PartialMatch(body, listing_line())) continue;
                if (re2::StringPiece part; RE2::PartialMatch(body, part_label(), &part))
                    body.remove_prefix(part.size());
                const auto length = reading_length(body);
                // The limit is one of academic Chinese; an English or Japanese
                // passage (an abstract, a quotation) is measured by other norms.
                if (length <= m_limit || !mainly_chinese(decode_utf8(body))) continue;
                const auto quote = trim(body);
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
    // Splits the sentence at the "，" nearest its middle where the split leaves
    // two whole sentences that both fit the limit; the comma becomes a full
    // stop. A comma inside brackets or quotes is never a split point, and a
    // sentence opening with a purpose, cause or condition clause (为了…，
    // 由于…，如果…，在…的基础上，) is not split at all: its clauses need each
    // other. A tail that would open with a connective (从而, 并, 以…) would be
    // a fragment. No rewrite when no split is safe.
    std::optional<std::string> split_at_comma(const std::string& quote) const {
        if (starts_with_any(quote, {"为了", "为使", "为",   "由于", "因为", "如果", "若",   "假如", "只有", "只要",
                                    "除非", "虽然", "尽管", "即使", "随着", "通过", "基于", "鉴于", "针对", "在"}))
            return std::nullopt;
        const auto cps = decode_utf8(quote);
        const std::size_t middle = cps.size() / 2;
        std::vector<std::size_t> commas;
        int depth = 0;
        for (std::size_t k = 1; k + 1 < cps.size(); ++k) {
            if (is_opening(cps[k])) ++depth;
            if (is_closing(cps[k]) && depth > 0) --depth;
            if (cps[k] == U'，' && depth == 0) commas.push_back(k);
        }
        auto distance = [&](std::size_t k) { return k > middle ? k - middle : middle - k; };
        std::sort(commas.begin(), commas.end(), [&](auto a, auto b) { return distance(a) < distance(b); });
        for (const auto k : commas) {
            const auto head = encode_utf8(std::u32string_view(cps).substr(0, k)) + "。";
            const auto tail = encode_utf8(std::u32string_view(cps).substr(k + 1));
            if (reading_length(head) > m_limit || reading_length(tail) > m_limit) continue;
            if (reading_length(head) < 8 || reading_length(tail) < 8) continue;
            if (starts_with_any(tail,
                                {"从而", "进而", "并", "以", "而", "且", "即", "使",   "也",   "还",   "又",   "但",
                                 "则",   "就",   "才", "再", "或", "及", "和", "与",   "的",   "之",   "所",   "对",
                                 "为",   "是",   "将", "把", "给", "于", "在", "因此", "所以", "因而", "然后", "同时"}))
                continue;
            return head + tail;
        }
        return std::nullopt;
    }

    const rule_info& m_rule;
    std::size_t m_limit;
};

}  // namespace

std::unique_ptr<rule_family> make_sentence_length(const rule_pack& pack) {
    return std::make_unique<long_sentences>(pack);
}

}  // namespace review
