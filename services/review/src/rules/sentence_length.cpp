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
    // stop. Chinese clauses share their subject, so a split is offered only
    // where the second part names its own: it opens with a pronoun or a
    // demonstrative (这, 该, 其, 本文, 我们 …). Never split are a list (items
    // after a colon or between "；"), a quotation or bracket (its commas are not
    // split points), and a subordinate clause (虽然…，如果…，为了…，在…的基础上，)
    // from the main clause it leans on. No rewrite when no split is sound: the
    // advice stands alone.
    std::optional<std::string> split_at_comma(const std::string& quote) const {
        static const std::initializer_list<std::string_view> subordinate = {
            "为了", "为使", "为",   "由于", "因为", "如果", "若",   "假如", "只有", "只要", "除非", "虽然", "虽",
            "尽管", "即使", "即便", "随着", "通过", "基于", "鉴于", "针对", "在",   "当",   "无论", "不论", "不管",
            "既然", "一旦", "倘若", "与其", "凭借", "依据", "根据", "按照", "对于", "关于", "作为", "面对", "从"};
        // A sentence that opens with its verb has no subject of its own to lend the second part.
        static const std::initializer_list<std::string_view> subjectless = {
            "还",   "并",   "又",   "也",   "再",   "首先",   "然后", "最后",   "进而", "从而", "分别",
            "深入", "系统", "重点", "详细", "初步", "进一步", "分析", "研究了", "探讨", "介绍", "提出",
            "建立", "设计", "构建", "采用", "利用", "运用",   "应用", "结合",   "阐述", "论述", "讨论",
            "总结", "考察", "梳理", "比较", "揭示", "给出",   "描述", "对"};
        static const std::initializer_list<std::string_view> connective = {
            "从而", "进而", "并",   "而",   "且",   "也", "还", "又",   "但",   "则",
            "就",   "才",   "再",   "或",   "及",   "和", "与", "因此", "所以", "因而",
            "然后", "同时", "最后", "最终", "首先", "以", "即", "使",   "对",   "将"};
        static const std::initializer_list<std::string_view> own_subject = {
            "这",   "该",   "此",   "其",   "它",   "他",   "她",   "本文", "本研究", "本书", "本章",
            "笔者", "作者", "我们", "我国", "二者", "两者", "前者", "后者", "双方",   "学界", "人们"};
        if (quote.find("；") != std::string::npos || quote.find(';') != std::string::npos) return std::nullopt;
        if (starts_with_any(quote, subjectless)) return std::nullopt;
        const auto cps = decode_utf8(quote);
        const std::size_t middle = cps.size() / 2;
        std::vector<std::size_t> commas;
        int depth = 0;
        bool after_colon = false;
        for (std::size_t k = 1; k + 1 < cps.size(); ++k) {
            if (is_opening(cps[k])) ++depth;
            if (is_closing(cps[k]) && depth > 0) --depth;
            if (depth == 0 && (cps[k] == U'：' || cps[k] == U':')) after_colon = true;
            if (cps[k] == U'，' && depth == 0 && !after_colon) commas.push_back(k);
        }
        auto distance = [&](std::size_t k) { return k > middle ? k - middle : middle - k; };
        std::sort(commas.begin(), commas.end(), [&](auto a, auto b) { return distance(a) < distance(b); });
        for (const auto k : commas) {
            const auto head_text = encode_utf8(std::u32string_view(cps).substr(0, k));
            const auto head = head_text + "。";
            const auto tail = encode_utf8(std::u32string_view(cps).substr(k + 1));
            if (reading_length(head) > m_limit || reading_length(tail) > m_limit) continue;
            if (reading_length(head) < 8 || reading_length(tail) < 8) continue;
            // The second part names its subject: a pronoun or demonstrative, or a
            // short subject before a verb of finding ("仿真结果表明，…", "研究发现，…").
            static const RE2 reports(R"(^[^，、：“（《]{1,8}?(?:表明|显示|发现|证实|证明|认为|指出)，)");
            const bool named = starts_with_any(tail, own_subject) ||
                               (RE2::PartialMatch(tail, reports) && !starts_with_any(tail, connective));
            if (!named || starts_with_any(tail, {"其中", "其次", "其实", "此外", "此后"})) continue;
            // A subordinate clause anywhere before the split still waits for its main clause.
            bool leaning = false;
            for (std::size_t from = 0; from != std::string::npos && !leaning;) {
                leaning = starts_with_any(std::string_view(head_text).substr(from), subordinate);
                const auto comma = head_text.find("，", from);
                from = comma == std::string::npos ? comma : comma + std::string_view("，").size();
            }
            if (leaning) continue;
            // Items of one 、-list on both sides of the comma are one list.
            const auto last_clause = head_text.substr(
                head_text.rfind("，") == std::string::npos ? 0 : head_text.rfind("，") + std::string_view("，").size());
            const auto first_clause = tail.substr(0, tail.find("，"));
            if (last_clause.find("、") != std::string::npos && first_clause.find("、") != std::string::npos) continue;
            // A clause that ends waiting for what follows: a verb of finding or saying
            // whose object is the second part ("结果表明，"), "因此", or an adverbial
            // of comparison, time or viewpoint ("与…相比，", "…时，", "…来看，").
            static const RE2 waiting(
                R"((?:表明|显示|发现|证实|证明|认为|指出|说明|可见|知道|看出|得出|因此|所以|因而|相比|而言|来说|来看|看来|之外|以外|时|之后|以后|之前|以前)$)");
            if (RE2::PartialMatch(last_clause, waiting)) continue;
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
