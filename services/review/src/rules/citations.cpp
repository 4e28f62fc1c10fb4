// Citation markers in the body against a numbered reference list: a marker
// that points to no entry, and an entry no marker points to. Only numbered
// lists are matched; with no list, or an author–year one, the rule says why it
// could not check rather than guessing.
//
// A marker is a bracket of numbers and ranges: [3], [3,5], [3-5], ［3］,
// 〔3〕, and "[3]-[5]" for a range written as two markers. Brackets that hold
// anything else ([J], [2020-01-01], [注]) are not markers; neither is a
// bracketed year beyond the end of a short list ("[2020]"), a number after a
// figure or table label, nor an interval such as "区间[1,5]".
#include <re2/re2.h>

#include <algorithm>
#include <set>

#include "../rule_pack.hpp"

namespace review {

namespace {

constexpr std::string_view data_path = "references/citation_markers.json";
constexpr int widest_range = 100;  // "[1-100]" is a span of values, not a run of citations

struct citation {
    std::size_t paragraph = 0;
    std::size_t offset = 0;  // byte offset of the marker in the paragraph's text
    std::vector<int> numbers;
    bool opens_paragraph = false;  // "[3] …" at a paragraph's start labels a list item
};

const RE2& marker_pattern() {
    static const RE2 re(
        R"(([\[［〔]\s*(\d{1,4}(?:\s*[-‐－–—~～]\s*\d{1,4})?(?:\s*[,，、;；]\s*\d{1,4}(?:\s*[-‐－–—~～]\s*\d{1,4})?)*)\s*[\]］〕]))");
    return re;
}

const RE2& item_pattern() {
    static const RE2 re(R"((\d{1,4})(?:\s*[-‐－–—~～]\s*(\d{1,4}))?)");
    return re;
}

const RE2& range_dash() {
    static const RE2 re(R"(\s*[-‐－–—~～]\s*)");
    return re;
}

std::string join(const std::vector<int>& numbers, std::string_view separator) {
    std::string out;
    for (const int n : numbers) {
        if (!out.empty()) out += separator;
        out += std::to_string(n);
    }
    return out;
}

class citations final : public rule_family {
public:
    explicit citations(const rule_pack& pack)
        : m_dangling(pack.rule("citation-dangling")), m_uncited(pack.rule("reference-uncited")) {
        const auto& data = pack.file(data_path);
        m_not_after = words(data, "notAfter");
        m_not_before = words(data, "notBefore");
        for (const auto& w : words(data, "pointingWords")) m_pointing += decode_utf8(w);
        const auto notice = data.find("orderNumberedNotice");
        if (notice == data.end() || !notice->is_string() || notice->get<std::string>().empty())
            throw pack_error(std::string(data_path) + " 缺少文本 orderNumberedNotice");
        m_order_notice = notice->get<std::string>();
    }

    rule_output check(const document& doc, const review_context&) const override {
        rule_output out;
        const auto numbers = entry_numbers(doc);
        std::set<int> listed;
        for (const int n : numbers)
            if (n > 0) listed.insert(n);
        const int last = listed.empty() ? 0 : *listed.rbegin();
        const auto cites = find_citations(doc, last);

        if (doc.references.empty() || listed.size() * 2 < doc.references.size()) {
            if (!cites.empty()) drop_unmatched(doc, cites, out);
            return out;
        }
        if (!cites.empty() && std::none_of(doc.references.begin(), doc.references.end(),
                                           [](const reference_entry& e) { return e.number > 0; }))
            out.notices.push_back(m_order_notice);
        report_dangling(doc, cites, listed, out);
        report_uncited(doc, cites, numbers, listed, out);
        return out;
    }

private:
    static std::vector<std::string> words(const nlohmann::json& data, const char* key) {
        const auto it = data.find(key);
        if (it == data.end() || !it->is_array()) throw pack_error(std::string(data_path) + " 缺少数组 " + key);
        std::vector<std::string> out;
        for (const auto& w : *it) {
            if (!w.is_string() || w.get<std::string>().empty())
                throw pack_error(std::string(data_path) + " 的 " + key + " 只能含非空文本");
            out.push_back(w.get<std::string>());
        }
        return out;
    }

    std::vector<citation> find_citations(const document& doc, int last) const {
        std::vector<citation> out;
        for (std::size_t p = 0; p < doc.body_end; ++p) read_paragraph(doc.paragraphs[p].text, p, last, out);
        return out;
    }

    void read_paragraph(const std::string& text, std::size_t p, int last, std::vector<citation>& out) const {
        re2::StringPiece rest(text);
        re2::StringPiece whole, inner;
        std::size_t previous_end = std::string::npos;  // end of the marker just before, if it was one
        int previous_last = 0;
        const auto first_char = text.find_first_not_of(" \t");
        while (RE2::FindAndConsume(&rest, marker_pattern(), &whole, &inner)) {
            const auto begin = static_cast<std::size_t>(whole.data() - text.data());
            const auto end = begin + whole.size();
            auto numbers = numbers_of(std::string_view(inner.data(), inner.size()), last);
            if (numbers.empty() || excluded_by_context(text, begin, end)) {
                previous_end = std::string::npos;
                continue;
            }
            // "[3]-[5]": the dash between two markers cites everything between them.
            if (previous_end != std::string::npos && previous_last < numbers.front() &&
                numbers.front() - previous_last <= widest_range) {
                const auto gap = std::string_view(text).substr(previous_end, begin - previous_end);
                if (RE2::FullMatch(re2::StringPiece(gap.data(), gap.size()), range_dash()))
                    for (int n = previous_last + 1; n < numbers.front(); ++n) numbers.push_back(n);
            }
            previous_end = end;
            previous_last = *std::max_element(numbers.begin(), numbers.end());
            out.push_back({p, begin, std::move(numbers), begin == first_char});
        }
    }

    // The numbers a bracket cites, or none when it is not a citation: a zero,
    // a backwards or overlong range, or a year-like number past the list's end.
    static std::vector<int> numbers_of(std::string_view inner, int last) {
        std::vector<int> numbers;
        re2::StringPiece rest(inner.data(), inner.size());
        int from = 0;
        std::string to;
        while (RE2::FindAndConsume(&rest, item_pattern(), &from, &to)) {
            const int upto = to.empty() ? from : std::stoi(to);
            if (from == 0 || upto < from || upto - from > widest_range) return {};
            if (upto > last && from >= 1000 && upto <= 2100) return {};
            for (int n = from; n <= upto; ++n) numbers.push_back(n);
        }
        return numbers;
    }

    bool excluded_by_context(const std::string& text, std::size_t begin, std::size_t end) const {
        auto before = std::string_view(text).substr(0, begin);
        while (!before.empty() && (before.back() == ' ' || before.back() == '\t')) before.remove_suffix(1);
        auto after = std::string_view(text).substr(end);
        while (!after.empty() && (after.front() == ' ' || after.front() == '\t')) after.remove_prefix(1);
        return std::any_of(m_not_after.begin(), m_not_after.end(),
                           [&](const auto& w) { return before.ends_with(w) && stands_alone(before, w); }) ||
               std::any_of(m_not_before.begin(), m_not_before.end(),
                           [&](const auto& w) { return after.starts_with(w); });
    }

    // A one-character word such as 式 or 图 names an equation or a figure only
    // when it is not the end of a longer word (方式, 发表, 意图), or follows a
    // pointing word such as 见 or 如.
    bool stands_alone(std::string_view before, std::string_view word) const {
        if (char_count(word) != 1) return true;
        const auto lead = decode_utf8(before.substr(0, before.size() - word.size()));
        return lead.empty() || !is_han(lead.back()) || m_pointing.find(lead.back()) != std::u32string::npos;
    }

    static std::string sentence_at(const document& doc, std::size_t p, std::size_t offset) {
        const auto& sentences = doc.sentences[p];
        const sentence* hit = nullptr;
        for (const auto& s : sentences)
            if (s.offset <= offset) hit = &s;
        return hit ? trim(hit->text) : trim(doc.paragraphs[p].text);
    }

    // One finding per sentence, naming every number in it the list lacks.
    void report_dangling(const document& doc, const std::vector<citation>& cites, const std::set<int>& listed,
                         rule_output& out) const {
        struct sentence_hit {
            std::size_t paragraph;
            std::string quote;
            std::set<int> missing;
        };
        std::vector<sentence_hit> hits;
        for (const auto& c : cites) {
            if (c.opens_paragraph) continue;
            std::set<int> missing;
            for (const int n : c.numbers)
                if (!listed.contains(n)) missing.insert(n);
            if (missing.empty()) continue;
            auto quote = sentence_at(doc, c.paragraph, c.offset);
            if (!hits.empty() && hits.back().paragraph == c.paragraph && hits.back().quote == quote)
                hits.back().missing.insert(missing.begin(), missing.end());
            else
                hits.push_back({c.paragraph, std::move(quote), std::move(missing)});
        }
        const auto count = std::to_string(listed.size());
        for (auto& h : hits) {
            const std::vector<int> numbers(h.missing.begin(), h.missing.end());
            out.findings.push_back({
                .rule = &m_dangling,
                .paragraph = h.paragraph,
                .quote = std::move(h.quote),
                .title = fill(m_dangling.title, {{"number", join(numbers, ", ")}}),
                .advice = fill(m_dangling.advice, {{"number", join(numbers, "、")}, {"count", count}}),
            });
        }
    }

    // The number each entry answers to. A list whose numbers are in none of
    // its texts is read as numbered in order: Word's automatic numbering never
    // reaches the text. An author–year list ("张三, 2020. 题名") is not.
    static std::vector<int> entry_numbers(const document& doc) {
        std::vector<int> numbers;
        for (const auto& e : doc.references) numbers.push_back(e.number);
        if (numbers.empty() || std::any_of(numbers.begin(), numbers.end(), [](int n) { return n > 0; })) return numbers;
        static const RE2 author_year(R"(^[^.．。\[［]{1,80}?[,，]\s*(?:1[5-9]|20)\d\d[a-z]?\s*[.．。])");
        const auto author_year_entries = std::count_if(doc.references.begin(), doc.references.end(), [](const auto& e) {
            return RE2::PartialMatch(e.body, author_year);
        });
        if (static_cast<std::size_t>(author_year_entries) * 2 >= numbers.size()) return numbers;
        for (std::size_t k = 0; k < numbers.size(); ++k) numbers[k] = static_cast<int>(k + 1);
        return numbers;
    }

    void report_uncited(const document& doc, const std::vector<citation>& cites, const std::vector<int>& numbers,
                        const std::set<int>& listed, rule_output& out) const {
        if (cites.empty()) {
            const auto p = doc.references_heading.value_or(doc.references.front().paragraph);
            out.dropped.push_back({&m_uncited, p, trim(doc.paragraphs[p].text),
                                   "正文没有 [n] 式的序号引用（可能用的是著者-出版年制），无法判断哪些文献未被引用"});
            return;
        }
        std::set<int> cited;
        for (const auto& c : cites) cited.insert(c.numbers.begin(), c.numbers.end());
        std::set<int> reported;
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            const int n = numbers[k];
            if (n <= 0 || cited.contains(n) || !listed.contains(n) || !reported.insert(n).second) continue;
            const auto& e = doc.references[k];
            const auto number = std::to_string(n);
            out.findings.push_back({
                .rule = &m_uncited,
                .paragraph = e.paragraph,
                .quote = trim(doc.paragraphs[e.paragraph].text),
                .title = fill(m_uncited.title, {{"number", number}}),
                .advice = fill(m_uncited.advice, {{"number", number}}),
            });
        }
    }

    // Markers with nothing to match them against: set aside once, with the reason.
    void drop_unmatched(const document& doc, const std::vector<citation>& cites, rule_output& out) const {
        const auto& first = cites.front();
        const auto reason =
            doc.references.empty()
                ? "正文有 " + std::to_string(cites.size()) +
                      " 处 [n] 式引用，但没有找到参考文献表，无法核对引用是否指向存在的文献"
                : "参考文献表没有编号，无法按序号核对正文的 " + std::to_string(cites.size()) + " 处 [n] 式引用";
        out.dropped.push_back({&m_dangling, first.paragraph, sentence_at(doc, first.paragraph, first.offset), reason});
    }

    const rule_info& m_dangling;
    const rule_info& m_uncited;
    std::vector<std::string> m_not_after, m_not_before;
    std::u32string m_pointing;  // characters that point at a figure or equation: 见, 如 …
    std::string m_order_notice;
};

}  // namespace

std::unique_ptr<rule_family> make_citations(const rule_pack& pack) { return std::make_unique<citations>(pack); }

}  // namespace review
