// Causal claims (必然导致, 证明了, 决定了 …) that a survey or correlational
// design cannot carry. The app does not say what kind of study the paper is,
// so the design is read from the paper's own words: enough survey or
// correlation markers and no marker of a design that identifies causes.
// A claim is only the author's when it is neither negated nor hedged nor
// attributed to cited work; background chapters (绪论, 文献综述 …) report
// motivation and others' results and are not checked.
#include <re2/re2.h>

#include <algorithm>
#include <unordered_map>

#include "../pack_data.hpp"
#include "../word_set.hpp"

namespace review {

namespace {

using json = nlohmann::json;

const std::string lexicon_file = "lexicon/causal.json";

std::unique_ptr<RE2> compile(const std::string& pattern, const char* what) {
    RE2::Options options;
    options.set_longest_match(true);
    auto re = std::make_unique<RE2>(pattern, options);
    if (!re->ok()) throw pack_error(lexicon_file + " 的 " + what + " 无法编译：" + re->error());
    return re;
}

std::string alternation(const std::vector<std::string>& words) {
    std::string pattern;
    for (const auto& w : words) pattern += (pattern.empty() ? "" : "|") + RE2::QuoteMeta(w);
    return pattern;
}

struct claim_word {
    std::string word;
    std::optional<std::string> hedge;
};

struct claim_hit {
    std::size_t claim = 0;
    std::size_t begin = 0, end = 0;  // bytes in the sentence
};

enum class design { none, correlational, causal };

class causal_claims final : public rule_family {
public:
    explicit causal_claims(const rule_pack& pack) : m_rule(pack.rule("causal-overclaim")) {
        const auto& lexicon = pack.file(lexicon_file);
        read_claims(lexicon);
        auto words = m_claim_words;
        const auto hedged = required_strings(lexicon, "hedged", lexicon_file);
        for (const auto& phrase : hedged) {
            if (std::none_of(m_claim_words.begin(), m_claim_words.end(),
                             [&](const auto& w) { return phrase != w && phrase.find(w) != std::string::npos; }))
                throw pack_error(lexicon_file + " 的 hedged「" + phrase + "」不含任何断言词，排除不了什么");
            words.push_back(phrase);
        }
        m_claims = word_set(words, lexicon_file + " 的 claims/hedged");
        m_doubt = word_set(required_strings(lexicon, "doubtCues", lexicon_file), lexicon_file + " 的 doubtCues");
        m_background = required_strings(lexicon, "backgroundChapters", lexicon_file);
        const auto pattern = optional_text(lexicon, "citationPattern");
        if (pattern.empty()) throw pack_error(lexicon_file + " 缺少 citationPattern");
        m_attribution =
            compile("(?:" + pattern + ")|" + alternation(required_strings(lexicon, "attributionCues", lexicon_file)),
                    "citationPattern/attributionCues");
        read_design_markers(lexicon);
    }

    rule_output check(const document& doc, const review_context&) const override {
        rule_output out;
        std::string causal_marker;
        design d = design::none;
        bool design_known = false;
        for (std::size_t p = 0; p < doc.body_end; ++p) {
            if (!doc.is_body_text(p) || in_background(doc.paragraphs[p].chapter)) continue;
            for (const auto& s : doc.sentences[p]) {
                const auto hits = claims_in(s.text);
                if (hits.empty()) continue;
                if (!design_known) {
                    d = design_of(doc, causal_marker);
                    design_known = true;
                }
                judge(p, s.text, hits, d, causal_marker, out);
            }
        }
        return out;
    }

private:
    void read_claims(const json& lexicon) {
        const auto it = lexicon.find("claims");
        if (it == lexicon.end() || !it->is_array() || it->empty()) throw pack_error(lexicon_file + " 缺少 claims");
        for (const auto& c : *it) {
            const auto word = optional_text(c, "word");
            if (word.empty()) throw pack_error(lexicon_file + " 的 claims 有一项缺少 word");
            claim_word claim{word, std::nullopt};
            if (const auto h = c.find("hedge"); h != c.end() && !h->is_null()) {
                if (!h->is_string() || h->get<std::string>().empty())
                    throw pack_error(lexicon_file + " 中「" + word + "」的 hedge 应为非空字符串或 null");
                claim.hedge = h->get<std::string>();
            }
            m_claim_list.push_back(std::move(claim));
            m_claim_words.push_back(word);
        }
    }

    void read_design_markers(const json& lexicon) {
        const auto correlational = required_strings(lexicon, "correlationalMarkers", lexicon_file);
        const auto causal = required_strings(lexicon, "causalMarkers", lexicon_file);
        m_correlational_count = correlational.size();
        auto markers = correlational;
        markers.insert(markers.end(), causal.begin(), causal.end());
        m_markers = word_set(markers, lexicon_file + " 的 correlationalMarkers/causalMarkers");
        m_markers_list = std::move(markers);
        const auto min = lexicon.find("minCorrelationalMarkers");
        if (min == lexicon.end() || !min->is_number_integer() || min->get<int>() < 1)
            throw pack_error(lexicon_file + " 的 minCorrelationalMarkers 应为正整数");
        m_min_correlational = static_cast<std::size_t>(min->get<int>());
    }

    bool in_background(const std::string& chapter) const {
        return std::any_of(m_background.begin(), m_background.end(),
                           [&](const auto& word) { return chapter.find(word) != std::string::npos; });
    }

    // Claim words not swallowed by a hedged or negated phrase around them.
    std::vector<claim_hit> claims_in(std::string_view text) const {
        std::vector<claim_hit> hits;
        m_claims.scan(text, [&](std::size_t k, std::size_t begin, std::size_t end) {
            if (k < m_claim_list.size()) hits.push_back({k, begin, end});
        });
        return hits;
    }

    bool attributed(std::string_view text) const {
        return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *m_attribution);
    }

    // Read once per review, and only when a claim needs it. Survey markers in
    // sentences that cite others describe their studies, not this one; a causal
    // marker counts wherever it is, since flagging a causal design's claims
    // costs more than missing one.
    design design_of(const document& doc, std::string& causal_marker) const {
        std::vector<bool> seen(m_correlational_count, false);
        std::size_t distinct = 0;
        for (std::size_t p = 0; p < doc.body_end; ++p) {
            for (const auto& s : doc.sentences[p]) {
                std::optional<bool> cited;
                bool causal = false;
                m_markers.scan(s.text, [&](std::size_t k, std::size_t, std::size_t) {
                    if (causal) return;
                    if (k >= m_correlational_count) {
                        causal_marker = m_markers_list[k];
                        causal = true;
                        return;
                    }
                    if (!cited) cited = attributed(s.text);
                    if (*cited || seen[k]) return;
                    seen[k] = true;
                    ++distinct;
                });
                if (causal) return design::causal;
            }
        }
        return distinct >= m_min_correlational ? design::correlational : design::none;
    }

    void judge(std::size_t p, const std::string& text, const std::vector<claim_hit>& hits, design d,
               const std::string& causal_marker, rule_output& out) const {
        const auto quote = trim(text);
        std::string reason;
        if (const auto cue = m_doubt.first(text); !cue.empty())
            reason = "句中有否定或疑问（" + cue + "），不是肯定的因果断言";
        else if (attributed(text))
            reason = "句中标注了文献或转述已有研究，是他人的结论";
        else if (d == design::causal)
            reason = "文中采用了能识别因果的设计（" + causal_marker + "），因果表述可能有设计支撑";
        else if (d == design::none)
            reason = "未从正文识别出问卷、访谈或相关、回归分析等研究设计，无法判断因果表述是否超出设计";
        if (!reason.empty()) {
            if (out.dropped.size() < static_cast<std::size_t>(m_rule.max_findings))
                out.dropped.push_back({.rule = &m_rule, .paragraph = p, .quote = quote, .reason = std::move(reason)});
            return;
        }
        const auto words = words_of(hits);
        out.findings.push_back({
            .rule = &m_rule,
            .paragraph = p,
            .quote = quote,
            .title = fill(m_rule.title, {{"word", words}}),
            .advice = fill(m_rule.advice, {{"word", words}}),
            .rewrite = hedged_rewrite(text, hits),
        });
    }

    // Distinct claim words in order, joined to read 「证明了」「决定了」 in the texts.
    std::string words_of(const std::vector<claim_hit>& hits) const {
        std::vector<std::size_t> seen;
        std::string words;
        for (const auto& h : hits) {
            if (std::find(seen.begin(), seen.end(), h.claim) != seen.end()) continue;
            seen.push_back(h.claim);
            words += (words.empty() ? "" : "」「") + m_claim_list[h.claim].word;
        }
        return words;
    }

    // Every claim with a listed hedge is replaced; claims without one stay. A hedge written
    // "与…密切相关" turns "A 决定了 B" into "A 与 B 密切相关": its head takes the claim's place
    // and its tail closes the clause, so the sentence says correlation, not a milder cause.
    // Nothing replaced means no rewrite.
    std::optional<std::string> hedged_rewrite(const std::string& text, const std::vector<claim_hit>& hits) const {
        static const std::string gap = "…";
        std::string out;
        std::size_t pos = 0;
        bool changed = false;
        for (const auto& h : hits) {
            const auto& hedge = m_claim_list[h.claim].hedge;
            if (!hedge || h.begin < pos) continue;
            const auto split = hedge->find(gap);
            if (split == std::string::npos) {
                out.append(text, pos, h.begin - pos);
                out += *hedge;
                pos = h.end;
                changed = true;
                continue;
            }
            const auto clause_end = end_of_clause(text, h.end);
            if (clause_end == h.end) continue;  // nothing after the claim to relate to
            out.append(text, pos, h.begin - pos);
            out += hedge->substr(0, split);
            out.append(text, h.end, clause_end - h.end);
            out += hedge->substr(split + gap.size());
            pos = clause_end;
            changed = true;
        }
        if (!changed) return std::nullopt;
        out.append(text, pos);
        return trim(out);
    }

    // Where the clause that starts at `from` ends: at the next clause or sentence mark, or the text's end.
    static std::size_t end_of_clause(const std::string& text, std::size_t from) {
        std::size_t end = text.size();
        for (const char* mark : {"，", "。", "；", "！", "？", "：", ",", ";", "!", "?"}) {
            const auto at = text.find(mark, from);
            if (at != std::string::npos) end = std::min(end, at);
        }
        return end;
    }

    const rule_info& m_rule;
    std::vector<claim_word> m_claim_list;
    std::vector<std::string> m_claim_words;
    word_set m_claims;  // claims first, then hedged phrases
    word_set m_doubt;
    std::unique_ptr<RE2> m_attribution;
    std::vector<std::string> m_background;
    word_set m_markers;  // correlational markers first, then causal ones
    std::vector<std::string> m_markers_list;
    std::size_t m_correlational_count = 0;
    std::size_t m_min_correlational = 1;
};

}  // namespace

std::unique_ptr<rule_family> make_causal_claims(const rule_pack& pack) { return std::make_unique<causal_claims>(pack); }

}  // namespace review
