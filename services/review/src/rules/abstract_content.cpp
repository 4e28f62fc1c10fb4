// The Chinese abstract's content: stock phrases that say nothing about this
// study (具有一定的理论意义与现实意义, 为……提供了参考), and an abstract that
// never states what the study found. A finding is recognised by the form of
// its sentence, not by a word anywhere in the abstract: a sentence that states
// the study's aim ("旨在揭示……") finds nothing however it is worded; a result
// or conclusion is a sentence with a result word (发现, 表明, 证明, 可见,
// 因此 …), a figure, or, after the opening sentence, a judgement (……是……,
// ……在于……, 应当……) as law, history and philosophy state their findings.
// Phrases, word lists and patterns come from lexicon/abstract.json.
#include <re2/re2.h>

#include <algorithm>

#include "../pack_data.hpp"

namespace review {

namespace {

using json = nlohmann::json;

const std::string lexicon_file = "lexicon/abstract.json";

// Each pattern is compiled alone first, so a broken one is named; then all of
// them as one leftmost-longest alternation, so a text is read once.
std::unique_ptr<RE2> compile_all(const std::vector<std::string>& patterns, const char* key) {
    RE2::Options options;
    options.set_longest_match(true);
    options.set_log_errors(false);
    std::string joined;
    for (const auto& p : patterns) {
        if (const RE2 one(p, options); !one.ok())
            throw pack_error(lexicon_file + " 的 " + key + " 中「" + p + "」无法编译：" + one.error());
        joined += (joined.empty() ? "(?:" : "|(?:") + p + ")";
    }
    return std::make_unique<RE2>(joined, options);
}

std::string quoted_alternation(const std::vector<std::string>& words) {
    std::string pattern;
    for (const auto& w : words) pattern += (pattern.empty() ? "" : "|") + RE2::QuoteMeta(w);
    return pattern;
}

/// One sentence of the abstract, without the "摘要：" label the first one may carry.
struct abstract_sentence {
    std::size_t paragraph = 0;
    std::string text;
};

std::vector<abstract_sentence> abstract_sentences(const document& doc) {
    std::vector<abstract_sentence> out;
    for (std::size_t k = 0; k < doc.abstract_paragraphs.size(); ++k) {
        const auto p = doc.abstract_paragraphs[k];
        const auto label = k == 0 ? abstract_label_length(doc.paragraphs[p].text) : 0;
        for (const auto& s : doc.sentences[p]) {
            const auto end = s.offset + s.text.size();
            if (end <= label) continue;
            const auto skip = label > s.offset ? label - s.offset : 0;
            auto text = trim(std::string_view(s.text).substr(skip));
            if (!text.empty()) out.push_back({p, std::move(text)});
        }
    }
    return out;
}

std::size_t utf8_length(char lead) {
    const auto b = static_cast<unsigned char>(lead);
    return b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

bool is_clause_mark(char32_t cp) { return cp == U'，' || cp == U'；' || cp == U',' || cp == U';'; }
bool is_sentence_end(char32_t cp) {
    return cp == U'。' || cp == U'！' || cp == U'？' || cp == U'!' || cp == U'?' || cp == U'”' || cp == U'）';
}

class abstract_content final : public rule_family {
public:
    explicit abstract_content(const rule_pack& pack)
        : m_empty_rule(pack.rule("abstract-empty-phrase")), m_no_finding_rule(pack.rule("abstract-no-finding")) {
        const auto& lexicon = pack.file(lexicon_file);
        const auto phrases = required_strings(lexicon, "emptyPhrases", lexicon_file);
        m_empty_phrases = compile_all(phrases, "emptyPhrases");
        for (const auto& p : phrases)
            if (RE2::FullMatch("", RE2(p)))
                throw pack_error(lexicon_file + " 的 emptyPhrases 中「" + p + "」能匹配空串");
        m_ignored_numbers = compile_all(required_strings(lexicon, "ignoredNumbers", lexicon_file), "ignoredNumbers");
        m_finding_words =
            compile_all({quoted_alternation(required_strings(lexicon, "findingWords", lexicon_file))}, "findingWords");
        const auto number = optional_text(lexicon, "numberPattern");
        if (number.empty()) throw pack_error(lexicon_file + " 缺少 numberPattern");
        m_number = compile_all({number}, "numberPattern");
        // Captured whole, so the aim's end is known.
        m_aim = std::make_unique<RE2>(
            "(" + compile_all(required_strings(lexicon, "aimPatterns", lexicon_file), "aimPatterns")->pattern() + ")");
        m_judgement = compile_all(required_strings(lexicon, "judgementPatterns", lexicon_file), "judgementPatterns");
        m_definition = compile_all(
            {optional_text(lexicon, "definitionPattern").empty() ? std::string("是指")
                                                                 : optional_text(lexicon, "definitionPattern")},
            "definitionPattern");
        m_qualitative_advice = optional_text(lexicon, "qualitativeAdvice");
        for (const auto& d : required_strings(lexicon, "qualitativeDisciplines", lexicon_file))
            m_qualitative.push_back(d);
        m_not_words = required_strings(lexicon, "notWords", lexicon_file);
        for (const auto& w : m_not_words)
            if (char_count(w) != 2) throw pack_error(lexicon_file + " 的 notWords「" + w + "」应为两个字");
    }

    rule_output check(const document& doc, const review_context& ctx) const override {
        rule_output out;
        const auto sentences = abstract_sentences(doc);
        if (sentences.empty()) {
            if (!doc.paragraphs.empty())
                out.dropped.push_back(
                    {.rule = &m_no_finding_rule, .paragraph = 0, .quote = "", .reason = "未识别到中文摘要"});
            return out;
        }
        for (const auto& s : sentences) check_empty_phrases(s, out);
        if (!states_a_finding(sentences)) {
            const auto& last = sentences.back();
            out.findings.push_back({
                .rule = &m_no_finding_rule,
                .paragraph = last.paragraph,
                .quote = last.text,
                .title = m_no_finding_rule.title,
                .advice = advice_for(ctx.discipline),
                .rewrite = std::nullopt,
            });
        }
        return out;
    }

private:
    struct span {
        std::size_t begin = 0, end = 0;  // bytes in the sentence
    };

    void check_empty_phrases(const abstract_sentence& s, rule_output& out) const {
        std::vector<span> hits;
        re2::StringPiece input(s.text);
        re2::StringPiece hit;
        for (std::size_t pos = 0;
             pos < s.text.size() && m_empty_phrases->Match(input, pos, s.text.size(), RE2::UNANCHORED, &hit, 1);) {
            const auto begin = static_cast<std::size_t>(hit.data() - s.text.data());
            if (joins_word(s.text, begin)) {
                pos = begin + utf8_length(s.text[begin]);
                continue;
            }
            // A phrase that is a finding's own predicate ("结果表明，…对提高创新能力具有重大意义")
            // or names where the value lies ("在环境监控等方面具有重要意义") says something.
            static const RE2 reported(R"((?:表明|显示|发现|证实|证明)，)");
            const auto before = std::string_view(s.text).substr(0, begin);
            if (RE2::PartialMatch(before, reported) || before.ends_with("方面")) {
                pos = begin + hit.size();
                continue;
            }
            hits.push_back({begin, begin + hit.size()});
            pos = begin + hit.size();
        }
        if (hits.empty()) return;
        const auto phrase = s.text.substr(hits.front().begin, hits.front().end - hits.front().begin);
        out.findings.push_back({
            .rule = &m_empty_rule,
            .paragraph = s.paragraph,
            .quote = s.text,
            .title = fill(m_empty_rule.title, {{"phrase", phrase}}),
            .advice = fill(m_empty_rule.advice, {{"phrase", phrase}}),
            .rewrite = without_phrases(s.text, hits),
        });
    }

    // "为" in 认为 or "对" in 针对 starts no phrase: the character before it
    // makes it part of another word.
    bool joins_word(const std::string& text, std::size_t begin) const {
        if (begin == 0) return false;
        std::size_t prev = begin - 1;
        while (prev > 0 && (static_cast<unsigned char>(text[prev]) & 0xC0) == 0x80) --prev;
        const auto pair = std::string_view(text).substr(prev, begin - prev + utf8_length(text[begin]));
        return std::find(m_not_words.begin(), m_not_words.end(), pair) != m_not_words.end();
    }

    // Removing a phrase leaves a sentence only when the phrase is a clause of
    // its own: between clause marks, or at the end before the full stop. Its
    // leading comma goes with it. "本研究具有重要意义。" has nothing left and
    // gets no rewrite.
    static std::optional<std::string> without_phrases(const std::string& text, const std::vector<span>& hits) {
        auto cps = decode_utf8(text);
        // Work in code points from the last phrase back, so earlier offsets stay valid.
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        for (const auto& h : hits)
            ranges.emplace_back(char_count(std::string_view(text).substr(0, h.begin)),
                                char_count(std::string_view(text).substr(0, h.end)));
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
            auto [b, e] = *it;
            const bool closed_after = e == cps.size() || is_clause_mark(cps[e]) || is_sentence_end(cps[e]);
            if (!closed_after) return std::nullopt;
            if (b > 0 && is_clause_mark(cps[b - 1])) {
                --b;
            } else if (b == 0 && e < cps.size() && is_clause_mark(cps[e])) {
                ++e;
            } else {
                return std::nullopt;
            }
            cps.erase(b, e - b);
        }
        std::size_t han = 0;
        for (const char32_t cp : cps) han += is_han(cp) ? 1 : 0;
        if (han < 4) return std::nullopt;
        return trim(encode_utf8(cps));
    }

    // History, philosophy, law and literature argue rather than measure:
    // asking them for sample sizes and effect sizes is wrong advice.
    std::string advice_for(const std::string& discipline) const {
        const bool qualitative = std::any_of(m_qualitative.begin(), m_qualitative.end(), [&](const std::string& d) {
            return discipline.find(d) != std::string::npos;
        });
        return qualitative && !m_qualitative_advice.empty() ? m_qualitative_advice : m_no_finding_rule.advice;
    }

    bool states_a_finding(const std::vector<abstract_sentence>& sentences) const {
        for (std::size_t k = 0; k < sentences.size(); ++k) {
            std::string text = sentences[k].text;
            // In an aim sentence only what follows the aim's own clause can report a result.
            // The aim's own clause is taken out; what stands before or after it may still report a result.
            for (re2::StringPiece aim; !text.empty() && RE2::PartialMatch(text, *m_aim, &aim);) {
                const auto begin = static_cast<std::size_t>(aim.data() - text.data());
                auto cut = std::string::npos;
                for (const char* mark : {"，", "；", "："}) cut = std::min(cut, text.find(mark, begin + aim.size()));
                text = text.substr(0, begin) + (cut == std::string::npos ? std::string() : text.substr(cut + 3));
            }
            if (text.empty()) continue;
            if (RE2::PartialMatch(text, *m_finding_words)) return true;
            // The opening sentence usually sets the scene; it concludes only when it is the whole abstract.
            // A definition concludes nothing.
            const bool may_conclude = k > 0 || sentences.size() == 1;
            if (may_conclude && !RE2::PartialMatch(text, *m_definition) && RE2::PartialMatch(text, *m_judgement))
                return true;
            RE2::GlobalReplace(&text, *m_ignored_numbers, "");
            if (RE2::PartialMatch(text, *m_number)) return true;
        }
        return false;
    }

    const rule_info& m_empty_rule;
    const rule_info& m_no_finding_rule;
    std::unique_ptr<RE2> m_empty_phrases;
    std::unique_ptr<RE2> m_ignored_numbers;
    std::unique_ptr<RE2> m_finding_words;
    std::unique_ptr<RE2> m_number;
    std::unique_ptr<RE2> m_aim;
    std::unique_ptr<RE2> m_judgement;
    std::unique_ptr<RE2> m_definition;
    std::string m_qualitative_advice;
    std::vector<std::string> m_qualitative;
    std::vector<std::string> m_not_words;
};

}  // namespace

std::unique_ptr<rule_family> make_abstract_content(const rule_pack& pack) {
    return std::make_unique<abstract_content>(pack);
}

}  // namespace review
