// Figures and tables the body refers to, checked against the captions the
// paper has, and the captions' numbering checked for one scheme per kind.
// 4-2, 4.2, 4－2 and 4．2 are read as one number, so the only difference of
// scheme is flat ("图 4") against by chapter ("图 4-2").
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "../rule_pack.hpp"

namespace review {

namespace {

using json = nlohmann::json;

constexpr std::size_t kind_count = 2;  // figures, tables
constexpr std::array<char32_t, kind_count> kind_marks = {U'图', U'表'};
constexpr std::array<std::string_view, kind_count> kind_names = {"图", "表"};
constexpr std::size_t longest_caption = 80;
constexpr std::size_t longest_caption_with_stop = 40;

std::optional<std::size_t> kind_of(char32_t cp) {
    for (std::size_t k = 0; k < kind_count; ++k)
        if (kind_marks[k] == cp) return k;
    return std::nullopt;
}

bool is_digit(char32_t cp) { return (cp >= U'0' && cp <= U'9') || (cp >= U'０' && cp <= U'９'); }
int digit_value(char32_t cp) { return static_cast<int>(cp >= U'０' ? cp - U'０' : cp - U'0'); }
bool is_dash(char32_t cp) { return cp == U'-' || cp == U'－' || cp == U'‐' || cp == U'‑' || cp == U'–' || cp == U'—'; }
bool is_number_separator(char32_t cp) { return is_dash(cp) || cp == U'.' || cp == U'．'; }
bool is_stop(char32_t cp) { return cp == U'。' || cp == U'！' || cp == U'？'; }
bool is_title_separator(char32_t cp) { return cp == U'、' || cp == U'：' || cp == U':' || cp == U'.' || cp == U'．'; }

std::size_t skip_spaces(std::u32string_view cps, std::size_t pos) {
    while (pos < cps.size() && is_space(cps[pos])) ++pos;
    return pos;
}

bool starts_with_any(std::u32string_view cps, std::size_t pos, const std::vector<std::u32string>& words) {
    for (const auto& w : words)
        if (cps.substr(pos).starts_with(w)) return true;
    return false;
}

// Whether the word ending at `pos` (inclusive) is one of `words`.
bool ends_with_any(std::u32string_view cps, std::size_t pos, const std::vector<std::u32string>& words) {
    for (const auto& w : words)
        if (pos + 1 >= w.size() && cps.substr(pos + 1 - w.size(), w.size()) == w) return true;
    return false;
}

/// A figure or table number as written after 图/表.
struct figure_number {
    std::string key;  // groups joined by "-", leading zeros dropped: "4-2"
    std::array<int, 3> groups{};
    int count = 0;        // 1: flat numbering, 2 or more: by chapter
    bool dashed = false;  // a dash may also mean a range, "表 1-3"
    std::size_t end = 0;  // first code point after the number
};

// Reads "4-2", "4.2", "4－2", "３" at `pos` (spaces before it allowed). More than
// three digits in a group or more than three groups is a year or a version.
std::optional<figure_number> read_number(std::u32string_view cps, std::size_t pos) {
    pos = skip_spaces(cps, pos);
    if (pos >= cps.size() || !is_digit(cps[pos])) return std::nullopt;
    figure_number n;
    for (;;) {
        if (n.count == 3) return std::nullopt;
        int value = 0, digits = 0;
        for (; pos < cps.size() && is_digit(cps[pos]); ++pos, ++digits) value = value * 10 + digit_value(cps[pos]);
        if (digits > 3) return std::nullopt;
        if (n.count > 0) n.key += '-';
        n.key += std::to_string(value);
        n.groups[n.count++] = value;
        if (pos + 1 >= cps.size() || !is_number_separator(cps[pos]) || !is_digit(cps[pos + 1])) break;
        n.dashed = n.dashed || is_dash(cps[pos]);
        ++pos;
    }
    n.end = pos;
    return n;
}

struct caption {
    std::size_t paragraph = 0;
    std::string label;  // "图 4-2" as written
    figure_number number;
};

/// The captions of one kind, in document order.
struct caption_list {
    std::vector<caption> first;       // the first caption of each number
    std::set<std::string> keys;       // every number with a caption or a line in a list of figures
    std::set<std::string> captioned;  // numbers in `first`

    bool has_chapter_numbers() const {
        return std::any_of(first.begin(), first.end(), [](const caption& c) { return c.number.count > 1; });
    }
};

std::vector<std::u32string> word_list(const json& data, const char* key, std::optional<char32_t> last) {
    const auto it = data.find(key);
    if (it == data.end() || !it->is_array()) throw pack_error(std::string("lexicon/captions.json 缺少数组 ") + key);
    std::vector<std::u32string> words;
    for (const auto& w : *it) {
        if (!w.is_string() || w.get<std::string>().empty())
            throw pack_error(std::string("lexicon/captions.json 的 ") + key + " 应为非空字符串");
        auto word = decode_utf8(w.get<std::string>());
        if (last && word.back() != *last)
            throw pack_error(std::string("lexicon/captions.json 的 ") + key + " 中「" + w.get<std::string>() +
                             "」应以「" + encode_utf8(std::u32string(1, *last)) + "」结尾");
        words.push_back(std::move(word));
    }
    return words;
}

class captions final : public rule_family {
public:
    explicit captions(const rule_pack& pack)
        : m_missing(pack.rule("caption-missing")), m_mixed(pack.rule("caption-numbering-mixed")) {
        const auto& data = pack.file("lexicon/captions.json");
        m_not_reference[0] = word_list(data, "notFigureWords", U'图');
        m_not_reference[1] = word_list(data, "notTableWords", U'表');
        m_reference_words = word_list(data, "referenceWords", std::nullopt);
        m_quantity_words = word_list(data, "quantityWords", std::nullopt);
        m_sentence_words = word_list(data, "sentenceWords", std::nullopt);
        m_no_caption_reason = data.value("noCaptionReason", "");
        if (m_no_caption_reason.empty()) throw pack_error("lexicon/captions.json 缺少 noCaptionReason");
    }

    rule_output check(const document& doc, const review_context&) const override {
        std::array<caption_list, kind_count> found;
        const auto is_caption = collect_captions(doc, found);
        rule_output out;
        check_mentions(doc, found, is_caption, out);
        for (std::size_t k = 0; k < kind_count; ++k) check_schemes(doc, found[k], out);
        return out;
    }

private:
    // Captions may stand anywhere, the appendix included, but not in the reference list.
    std::vector<bool> collect_captions(const document& doc, std::array<caption_list, kind_count>& found) const {
        std::vector<bool> is_caption(doc.paragraphs.size(), false);
        std::vector<bool> is_entry(doc.paragraphs.size(), false);
        for (const auto& e : doc.references) is_entry[e.paragraph] = true;
        // A test on the bytes first: most paragraphs do not open with 图 or 表.
        static const RE2 caption_start(R"(^\s*续?[图表])");
        // "图 4-1 研究框架\t12" in a list of figures: the figure exists, but the line is no caption.
        static const RE2 page_number(R"((?:\t|\.{2,}|…+|·{2,}|．{2,})\s*\d+\s*$)");
        for (std::size_t p = 0; p < doc.paragraphs.size(); ++p) {
            const auto& text = doc.paragraphs[p].text;
            if (is_entry[p] || !RE2::PartialMatch(text, caption_start)) continue;
            auto read = read_caption(decode_utf8(trim(text)));
            if (!read) continue;
            is_caption[p] = true;
            auto& list = found[read->first];
            const auto& key = read->second.number.key;
            list.keys.insert(key);
            if (RE2::PartialMatch(text, page_number) || !list.captioned.insert(key).second) continue;
            read->second.paragraph = p;
            list.first.push_back(std::move(read->second));
        }
        return is_caption;
    }

    // "图 4-2 研究框架", "续表 3 …", "表3.1"; not a sentence that opens with a
    // reference ("表 3 显示，…", "图 1 和图 2 …").
    std::optional<std::pair<std::size_t, caption>> read_caption(std::u32string_view cps) const {
        if (cps.size() > longest_caption) return std::nullopt;
        const std::size_t at = cps.starts_with(U"续") ? 1 : 0;
        if (at >= cps.size()) return std::nullopt;
        const auto kind = kind_of(cps[at]);
        if (!kind) return std::nullopt;
        const auto number = read_number(cps, at + 1);
        if (!number) return std::nullopt;
        std::size_t rest = skip_spaces(cps, number->end);
        if (rest < cps.size() && is_title_separator(cps[rest])) rest = skip_spaces(cps, rest + 1);
        if (rest < cps.size()) {
            if (kind_of(cps[rest]) && read_number(cps, rest + 1)) return std::nullopt;
            if (starts_with_any(cps, rest, m_sentence_words)) return std::nullopt;
        }
        // A title has no sentence end; a short one may carry a stray full stop at the end.
        const auto stops = std::count_if(cps.begin(), cps.end(), is_stop);
        if (stops > 0 && (stops > 1 || !is_stop(cps.back()) || cps.size() > longest_caption_with_stop ||
                          cps.find(U'，') != std::u32string_view::npos))
            return std::nullopt;
        caption c{0, encode_utf8(cps.substr(at, number->end - at)), *number};
        return std::pair{*kind, std::move(c)};
    }

    struct mention {
        std::size_t kind = 0;
        std::string label;
        figure_number number;
    };

    // Every "图 n" / "表 n" of a sentence that refers to a figure or table: not
    // 试图 3 次, 地图 3, 发表 3 篇. 示意图 3 and 流程图 2 are references.
    std::vector<mention> mentions_in(std::u32string_view cps) const {
        std::vector<mention> out;
        for (std::size_t k = 0; k < cps.size(); ++k) {
            const auto kind = kind_of(cps[k]);
            if (!kind) continue;
            // 示意图 and 结构图 end in 意图 and 构图, which alone name no figure.
            if (ends_with_any(cps, k, m_not_reference[*kind]) && !ends_with_any(cps, k, m_reference_words)) continue;
            auto number = read_number(cps, k + 1);
            if (!number) continue;
            const std::size_t end = number->end;
            if (starts_with_any(cps, skip_spaces(cps, end), m_quantity_words)) continue;
            out.push_back({*kind, encode_utf8(cps.substr(k, end - k)), std::move(*number)});
            k = end - 1;
        }
        return out;
    }

    void check_mentions(const document& doc, const std::array<caption_list, kind_count>& found,
                        const std::vector<bool>& is_caption, rule_output& out) const {
        std::set<std::string> reported;  // each missing number once, at its first mention
        for (std::size_t p = 0; p < doc.body_end; ++p) {
            if (!doc.is_body_text(p) || is_caption[p] || !mentions_a_kind(doc.paragraphs[p].text)) continue;
            for (const auto& s : doc.sentences[p]) {
                if (!mentions_a_kind(s.text)) continue;
                std::string quote;
                std::vector<std::string> missing;
                for (auto& m : mentions_in(decode_utf8(s.text))) {
                    const auto& list = found[m.kind];
                    if (!list.keys.empty() && (list.keys.contains(m.number.key) || is_range(m.number, list))) continue;
                    if (!reported.insert(std::string(kind_names[m.kind]) + m.number.key).second) continue;
                    if (quote.empty()) quote = trim(s.text);
                    if (list.keys.empty()) {
                        const auto kind = std::string(kind_names[m.kind]);
                        out.dropped.push_back(
                            {&m_missing, p, quote, fill(m_no_caption_reason, {{"kind", kind}, {"label", m.label}})});
                    } else {
                        missing.push_back(std::move(m.label));
                    }
                }
                if (missing.empty()) continue;
                std::string labels;
                for (const auto& l : missing) labels += (labels.empty() ? "" : "、") + l;
                out.findings.push_back({
                    .rule = &m_missing,
                    .paragraph = p,
                    .quote = quote,
                    .title = fill(m_missing.title, {{"label", labels}}),
                    .advice = fill(m_missing.advice, {{"label", labels}}),
                    .rewrite = std::nullopt,
                });
            }
        }
    }

    // "表 1-3" beside flat captions 表 1 … 表 3 names a range, not a table numbered by chapter.
    static bool is_range(const figure_number& n, const caption_list& list) {
        return n.count == 2 && n.dashed && n.groups[0] < n.groups[1] && !list.has_chapter_numbers() &&
               list.keys.contains(std::to_string(n.groups[0])) && list.keys.contains(std::to_string(n.groups[1]));
    }

    // Reports the captions of the less used scheme; on a tie the scheme of the first caption stands.
    void check_schemes(const document& doc, const caption_list& list, rule_output& out) const {
        if (list.first.empty()) return;
        const auto by_chapter =
            std::count_if(list.first.begin(), list.first.end(), [](const caption& c) { return c.number.count > 1; });
        const auto flat = static_cast<std::ptrdiff_t>(list.first.size()) - by_chapter;
        if (by_chapter == 0 || flat == 0) return;
        const bool chapter_wins = by_chapter == flat ? list.first.front().number.count > 1 : by_chapter > flat;
        const auto wins = [&](const caption& c) { return (c.number.count > 1) == chapter_wins; };
        const auto& model = *std::find_if(list.first.begin(), list.first.end(), wins);
        for (const auto& c : list.first) {
            if (wins(c)) continue;
            const std::initializer_list<std::pair<std::string_view, std::string>> values = {{"label", c.label},
                                                                                            {"other", model.label}};
            out.findings.push_back({
                .rule = &m_mixed,
                .paragraph = c.paragraph,
                .quote = trim(doc.paragraphs[c.paragraph].text),
                .title = fill(m_mixed.title, values),
                .advice = fill(m_mixed.advice, values),
                .rewrite = std::nullopt,
            });
        }
    }

    static bool mentions_a_kind(const std::string& text) {
        return text.find("图") != std::string::npos || text.find("表") != std::string::npos;
    }

    const rule_info& m_missing;
    const rule_info& m_mixed;
    std::array<std::vector<std::u32string>, kind_count> m_not_reference;
    std::vector<std::u32string> m_reference_words;  // longer words that do name a figure or table
    std::vector<std::u32string> m_quantity_words;
    std::vector<std::u32string> m_sentence_words;
    std::string m_no_caption_reason;
};

}  // namespace

std::unique_ptr<rule_family> make_captions(const rule_pack& pack) { return std::make_unique<captions>(pack); }

}  // namespace review
