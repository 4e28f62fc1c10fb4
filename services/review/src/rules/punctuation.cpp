// Punctuation of Chinese prose: half-width marks between Chinese characters,
// and brackets and quotes that do not pair up within a paragraph. The
// reference list uses half-width marks by design and is not read.
#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <optional>
#include <span>

#include "../rule_pack.hpp"

namespace review {

namespace {

using json = nlohmann::json;

constexpr std::string_view data_file = "lexicon/punctuation.json";

bool is_ascii_digit(char32_t cp) { return cp >= U'0' && cp <= U'9'; }
bool is_ascii_letter(char32_t cp) { return (cp >= U'a' && cp <= U'z') || (cp >= U'A' && cp <= U'Z'); }

// Full-width and CJK punctuation, which stands beside Chinese text only.
bool is_cjk_mark(char32_t cp) {
    return (cp > 0x3000 && cp <= 0x303F) || (cp >= 0xFF01 && cp <= 0xFF0F) || (cp >= 0xFF1A && cp <= 0xFF20) ||
           (cp >= 0xFF3B && cp <= 0xFF40) || (cp >= 0xFF5B && cp <= 0xFF65) || cp == U'“' || cp == U'”' || cp == U'‘' ||
           cp == U'’' || cp == U'—' || cp == U'…';
}
bool is_chinese_side(char32_t cp) { return is_han(cp) || is_cjk_mark(cp); }

bool is_chinese_numeral(char32_t cp) {
    return std::u32string_view(U"一二三四五六七八九十").find(cp) != std::u32string_view::npos;
}

// "1)", "a)", "iv)", "一）" opening a paragraph or an item after "：" "；" "，" "。" "、".
bool closes_list_number(std::u32string_view cps, std::size_t close) {
    std::size_t b = close;
    while (b > 0 && close - b < 5 &&
           (is_ascii_digit(cps[b - 1]) || is_ascii_letter(cps[b - 1]) || is_chinese_numeral(cps[b - 1])))
        --b;
    const auto token = cps.substr(b, close - b);
    const auto all = [&](auto pred) { return std::all_of(token.begin(), token.end(), pred); };
    const bool numbering =
        (token.size() <= 2 && all(is_ascii_digit)) || (token.size() == 1 && all(is_ascii_letter)) ||
        (token.size() <= 4 && all([](char32_t c) { return std::u32string_view(U"ivxIVX").contains(c); })) ||
        (token.size() <= 3 && all(is_chinese_numeral));
    if (token.empty() || !numbering) return false;
    if (b == 0) return true;
    const char32_t lead = cps[b - 1];
    return is_space(lead) || std::u32string_view(U"：:；;，,。、").contains(lead);
}

std::optional<char32_t> single_code_point(const json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto cps = decode_utf8(value.get<std::string>());
    if (cps.size() != 1) return std::nullopt;
    return cps[0];
}

/// Where each sentence of a paragraph starts and ends, in code points.
struct span {
    std::size_t begin = 0, end = 0;
};

std::vector<span> sentence_spans(const std::string& text, const std::vector<sentence>& sentences) {
    std::vector<span> spans;
    spans.reserve(sentences.size());
    std::size_t cp = 0, byte = 0;
    for (const auto& s : sentences) {
        cp += char_count(std::string_view(text).substr(byte, s.offset - byte));
        byte = s.offset;
        spans.push_back({cp, cp + char_count(s.text)});
    }
    return spans;
}

std::size_t sentence_at(const std::vector<span>& spans, std::size_t pos) {
    for (std::size_t k = 0; k < spans.size(); ++k)
        if (pos < spans[k].end) return k;
    return spans.size() - 1;
}

// Hands `report` each run of items (in paragraph order) that fall in one
// sentence, with the sentence's index and span: one finding per sentence.
template <class Item, class Position, class Report>
void per_sentence(const document& doc, std::size_t p, std::span<const Item> items, Position position, Report report) {
    if (items.empty() || doc.sentences[p].empty()) return;
    const auto spans = sentence_spans(doc.paragraphs[p].text, doc.sentences[p]);
    for (std::size_t first = 0; first < items.size();) {
        const auto s = sentence_at(spans, std::invoke(position, items[first]));
        std::size_t last = first + 1;
        while (last < items.size() && sentence_at(spans, std::invoke(position, items[last])) == s) ++last;
        report(s, spans[s], items.subspan(first, last - first));
        first = last;
    }
}

struct bracket_pair {
    char32_t open = 0, close = 0;
    std::optional<char32_t> half_open, half_close;
    bool spans_paragraphs = false;  // a quotation of several paragraphs opens each one and closes only the last
};

struct bracket_mark {
    char32_t cp = 0;
    std::size_t pair = 0;
    bool opens = false;
    bool full = true;
};

enum class bracket_problem { unclosed, unopened, mixed };

struct bracket_issue {
    bracket_problem problem;
    std::size_t pos = 0;  // the mark at fault: the lone one, or the half-width one of a mixed pair
    std::size_t open = 0, close = 0;
    char32_t open_mark = 0, close_mark = 0;
};

class punctuation final : public rule_family {
public:
    explicit punctuation(const rule_pack& pack)
        : m_halfwidth(pack.rule("punct-halfwidth")), m_bracket(pack.rule("bracket-unpaired")) {
        const auto& data = pack.file(data_file);
        read_halfwidth(data);
        read_pairs(data);
        const auto problems = data.find("problems");
        if (problems == data.end() || !problems->is_object()) throw bad_data("缺少 problems");
        for (auto [key, text] : {std::pair{"unclosed", &m_unclosed}, {"unopened", &m_unopened}, {"mixed", &m_mixed}}) {
            *text = problems->value(key, "");
            if (text->empty()) throw bad_data(std::string("problems 缺少 ") + key);
        }
    }

    rule_output check(const document& doc, const review_context&) const override {
        rule_output out;
        for (std::size_t p = 0; p < doc.body_end; ++p) {
            const auto cps = decode_utf8(doc.paragraphs[p].text);
            check_halfwidth(doc, p, cps, out);
            // Other languages pair their marks by their own customs (German „…“).
            if (contains_han(cps)) check_brackets(doc, p, cps, out);
        }
        return out;
    }

private:
    static pack_error bad_data(const std::string& what) { return pack_error(std::string(data_file) + " " + what); }

    void read_halfwidth(const json& data) {
        const auto marks = data.find("halfwidth");
        if (marks == data.end() || !marks->is_object() || marks->empty()) throw bad_data("缺少 halfwidth 对照");
        for (const auto& [half, full] : marks->items()) {
            const auto to = single_code_point(full);
            if (half.size() != 1 || std::isalnum(static_cast<unsigned char>(half[0])) || half[0] & 0x80 || !to)
                throw bad_data("的 halfwidth 应把单个半角标点对到单个全角标点：" + half);
            m_full_of[static_cast<unsigned char>(half[0])] = *to;
        }
    }

    void read_pairs(const json& data) {
        const auto pairs = data.find("pairs");
        if (pairs == data.end() || !pairs->is_array() || pairs->empty()) throw bad_data("缺少 pairs");
        for (const auto& p : *pairs) {
            bracket_pair pair;
            const auto open = single_code_point(p.value("open", json()));
            const auto close = single_code_point(p.value("close", json()));
            if (!open || !close) throw bad_data("的 pairs 每项需要单个字符的 open 和 close");
            pair.open = *open;
            pair.close = *close;
            if (p.contains("halfOpen") || p.contains("halfClose")) {
                pair.half_open = single_code_point(p.value("halfOpen", json()));
                pair.half_close = single_code_point(p.value("halfClose", json()));
                if (!pair.half_open || !pair.half_close) throw bad_data("的 halfOpen 与 halfClose 应成对给出");
            }
            pair.spans_paragraphs = p.value("spansParagraphs", false);
            const auto index = m_pairs.size();
            m_marks.push_back({pair.open, index, true, true});
            m_marks.push_back({pair.close, index, false, true});
            if (pair.half_open) {
                m_marks.push_back({*pair.half_open, index, true, false});
                m_marks.push_back({pair.half_close.value_or(pair.close), index, false, false});
            }
            m_pairs.push_back(pair);
        }
    }

    // A half-width mark with Chinese before it and Chinese, a digit or the
    // paragraph's end after it. "1,000", "10:30", "SPSS,分析" and URLs keep theirs.
    bool is_misplaced_halfwidth(std::u32string_view cps, std::size_t k) const {
        std::size_t l = k;
        while (l > 0 && is_space(cps[l - 1])) --l;
        if (l == 0 || !is_chinese_side(cps[l - 1])) return false;
        std::size_t r = k + 1;
        while (r < cps.size() && is_space(cps[r])) ++r;
        return r == cps.size() || is_chinese_side(cps[r]) || is_ascii_digit(cps[r]);
    }

    void check_halfwidth(const document& doc, std::size_t p, std::u32string_view cps, rule_output& out) const {
        std::vector<std::size_t> hits;
        for (std::size_t k = 0; k < cps.size(); ++k)
            if (cps[k] < 0x80 && m_full_of[cps[k]] && is_misplaced_halfwidth(cps, k)) hits.push_back(k);
        per_sentence(doc, p, std::span<const std::size_t>(hits), std::identity{},
                     [&](std::size_t s, span in, auto run) {
                         out.findings.push_back(halfwidth_finding(p, cps, in, run, doc.sentences[p][s].text));
                     });
    }

    finding halfwidth_finding(std::size_t p, std::u32string_view cps, span in, std::span<const std::size_t> hits,
                              const std::string& sentence_text) const {
        std::u32string rewrite, marks, fulls;
        std::size_t next_hit = 0;
        for (std::size_t k = in.begin; k < in.end; ++k) {
            if (next_hit == hits.size() || hits[next_hit] != k) {
                rewrite.push_back(cps[k]);
                continue;
            }
            ++next_hit;
            const char32_t half = cps[k], full = m_full_of[half];
            if (marks.find(half) == std::u32string::npos) {
                marks += {half, U' '};
                fulls += {full, U' '};
            }
            // Full-width marks carry their own spacing: spaces around the half-width one go.
            while (!rewrite.empty() && is_space(rewrite.back())) rewrite.pop_back();
            rewrite.push_back(full);
            while (k + 1 < in.end && is_space(cps[k + 1])) ++k;
        }
        marks.pop_back();
        fulls.pop_back();
        const std::initializer_list<std::pair<std::string_view, std::string>> values = {{"mark", encode_utf8(marks)},
                                                                                        {"full", encode_utf8(fulls)}};
        return {
            .rule = &m_halfwidth,
            .paragraph = p,
            .quote = trim(sentence_text),
            .title = fill(m_halfwidth.title, values),
            .advice = fill(m_halfwidth.advice, values),
            .rewrite = trim(encode_utf8(rewrite)),
        };
    }

    const bracket_mark* mark_of(char32_t cp) const {
        if (is_han(cp)) return nullptr;
        for (const auto& m : m_marks)
            if (m.cp == cp) return &m;
        return nullptr;
    }

    // Pairs each closing mark with the nearest open mark of its kind; crossed
    // nesting such as （“…）” is left alone, only a count that does not add up is reported.
    std::vector<bracket_issue> bracket_issues(const document& doc, std::size_t p, std::u32string_view cps) const {
        std::vector<bracket_issue> issues;
        std::vector<std::pair<const bracket_mark*, std::size_t>> open;
        for (std::size_t k = 0; k < cps.size(); ++k) {
            const auto* m = mark_of(cps[k]);
            if (!m) continue;
            if (m->opens) {
                open.emplace_back(m, k);
                continue;
            }
            const auto match =
                std::find_if(open.rbegin(), open.rend(), [&](const auto& o) { return o.first->pair == m->pair; });
            const auto& pair = m_pairs[m->pair];
            if (match == open.rend()) {
                if (pair.half_open && closes_list_number(cps, k)) continue;
                issues.push_back({bracket_problem::unopened, k, k, k,
                                  m->full ? pair.open : pair.half_open.value_or(pair.open), cps[k]});
                continue;
            }
            const auto [o, at] = *match;
            if (o->full != m->full)
                issues.push_back({bracket_problem::mixed, o->full ? k : at, at, k, cps[at], cps[k]});
            open.erase(std::next(match).base());
        }
        for (const auto& [o, at] : open) {
            const auto& pair = m_pairs[o->pair];
            if (pair.spans_paragraphs && continues_quotation(doc, p, o->cp)) continue;
            issues.push_back({bracket_problem::unclosed, at, at, at, cps[at],
                              o->full ? pair.close : pair.half_close.value_or(pair.close)});
        }
        std::sort(issues.begin(), issues.end(), [](const auto& a, const auto& b) { return a.pos < b.pos; });
        return issues;
    }

    static bool continues_quotation(const document& doc, std::size_t p, char32_t open) {
        if (p + 1 >= doc.body_end) return false;
        const auto next = decode_utf8(trim(doc.paragraphs[p + 1].text));
        return !next.empty() && next[0] == open;
    }

    void check_brackets(const document& doc, std::size_t p, std::u32string_view cps, rule_output& out) const {
        const auto issues = bracket_issues(doc, p, cps);
        per_sentence(doc, p, std::span<const bracket_issue>(issues), &bracket_issue::pos,
                     [&](std::size_t s, span in, auto run) {
                         out.findings.push_back(bracket_finding(p, cps, in, run, doc.sentences[p][s].text));
                     });
    }

    finding bracket_finding(std::size_t p, std::u32string_view cps, span in, std::span<const bracket_issue> issues,
                            const std::string& sentence_text) const {
        const auto& first = issues.front();
        const auto& problem = first.problem == bracket_problem::unclosed   ? m_unclosed
                              : first.problem == bracket_problem::unopened ? m_unopened
                                                                           : m_mixed;
        const auto mark = encode_utf8(std::u32string(1, cps[first.pos]));
        const auto title = fill(problem, {{"open", encode_utf8(std::u32string(1, first.open_mark))},
                                          {"close", encode_utf8(std::u32string(1, first.close_mark))}});
        return {
            .rule = &m_bracket,
            .paragraph = p,
            .quote = trim(sentence_text),
            .title = fill(m_bracket.title, {{"problem", title}}),
            .advice = fill(m_bracket.advice, {{"mark", mark}}),
            .rewrite = full_width_pairs(cps, in, issues),
        };
    }

    // Only mixed pairs around Chinese content, both marks inside the sentence,
    // have an evident repair: both marks full-width.
    std::optional<std::string> full_width_pairs(std::u32string_view cps, span in,
                                                std::span<const bracket_issue> issues) const {
        std::u32string rewrite(cps.substr(in.begin, in.end - in.begin));
        for (const auto& issue : issues) {
            if (issue.problem != bracket_problem::mixed || issue.open < in.begin || issue.close >= in.end)
                return std::nullopt;
            const auto content = cps.substr(issue.open + 1, issue.close - issue.open - 1);
            if (std::none_of(content.begin(), content.end(), is_han)) return std::nullopt;
            const auto& pair = m_pairs[mark_of(cps[issue.open])->pair];
            rewrite[issue.open - in.begin] = pair.open;
            rewrite[issue.close - in.begin] = pair.close;
        }
        return trim(encode_utf8(rewrite));
    }

    const rule_info& m_halfwidth;
    const rule_info& m_bracket;
    std::array<char32_t, 128> m_full_of{};  // half-width ASCII mark → its full-width form; 0 when not converted
    std::vector<bracket_pair> m_pairs;
    std::vector<bracket_mark> m_marks;
    std::string m_unclosed, m_unopened, m_mixed;
};

}  // namespace

std::unique_ptr<rule_family> make_punctuation(const rule_pack& pack) { return std::make_unique<punctuation>(pack); }

}  // namespace review
