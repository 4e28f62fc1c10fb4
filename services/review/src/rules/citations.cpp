// Citations in the body against the reference list, in either GB/T 7714
// system. 顺序编码制: a marker that points to no entry, an entry no marker
// points to, and numbers that do not follow the order of first citation.
// 著者-出版年制: "（张三，2020）", "张三（2020）", "(Smith et al., 2020a)" matched to
// an entry by first author and year, entries nobody cites, and a list not
// grouped by language and ordered by author and year. A paper mixing the two
// gets one finding; one whose system cannot be told says what went unchecked.
//
// A marker is a bracket of numbers and ranges: [3], [3,5], [3-5], ［3］,
// 〔3〕, and "[3]-[5]" for a range written as two markers. Brackets that hold
// anything else ([J], [2020-01-01], [注]) are not markers; neither is a
// bracketed year beyond the end of a short list ("[2020]"), a number after a
// figure or table label, nor an interval such as "区间[1,5]".
#include <re2/re2.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "../pack_data.hpp"
#include "../rule_pack.hpp"
#include "../text.hpp"

namespace review {

namespace {

constexpr std::string_view data_path = "references/citation_markers.json";
constexpr std::string_view system_path = "references/citations.json";
constexpr std::string_view norm_path = "references/gbt7714.json";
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

// One author–year citation: "Smith, 2020a" cites the entry whose first author
// is Smith and whose year is 2020a.
struct ay_citation {
    std::size_t paragraph = 0;
    std::size_t offset = 0;
    std::string author;                // the first author as written: "张三", "Smith"
    std::string key;                   // what entries are matched by: "张三", "smith"
    std::string year;                  // "2020"
    std::string suffix;                // "a", or empty
    std::optional<std::size_t> entry;  // the entry it matches, when found beforehand (narrative Chinese names)
    /// Read from weaker evidence (a long Chinese "name", a Latin word before "(2020)"): it counts when it
    /// matches an entry, and is set aside rather than reported when it does not.
    bool tentative = false;
    bool named_in_sentence = false;  // "Jones (2021)"
};

// An entry as the author–year system sees it.
struct entry_key {
    std::string key;  // first author: "张三", "smith"
    std::string author;
    std::vector<std::pair<std::string, std::string>> years;  // ("2020", "a")
    int group = 0;                                           // 0 中文, 1 日文, 2 西文, 3 俄文, 4 其他
};

enum class list_kind { numbered, author_year, plain };

// "（…）" or "(…)" holding no brackets itself.
const RE2& parenthesis() {
    static const RE2 re(R"(([(（]([^()（）]{4,200})[)）]))");
    return re;
}

// One citation inside a bracket: author, optional comma, year, optional page.
const RE2& ay_part() {
    static const RE2 re(
        R"(^(.+?)\s*([,，]?)\s*((?:1[5-9]|20)\d\d)([a-z]?)(?:\s*[,，:：]\s*(?:pp?\.\s*)?\d+(?:\s*[-‐–—~]\s*\d+)?)?$)");
    return re;
}

// The year alone, as after a name written in the sentence: "张三（2020）".
const RE2& year_only() {
    static const RE2 re(
        R"(^\s*((?:1[5-9]|20)\d\d)([a-z]?)(?:\s*[,，:：]\s*(?:pp?\.\s*)?\d+(?:\s*[-‐–—~]\s*\d+)?)?\s*$)");
    return re;
}

const RE2& chinese_author() {
    static const RE2 re(
        R"(^(\p{Han}[\p{Han}·・]{0,19}?)\s*(?:等人|等|[和与及、]\s*\p{Han}[\p{Han}·・]{0,9}(?:\s*等人?)?)?$)");
    return re;
}

const RE2& latin_author() {
    static const RE2 re(
        R"(^([A-Z][A-Za-z'’\-]+)(?:\s+(?:van|von|de|der|den|du|di|la|le|da|[A-Z][A-Za-z'’\-]+))*\s*(?:,?\s*(?:et\s+al\.?|等)|\s*(?:&|and|和)\s*[A-Z][A-Za-z'’\-]+(?:\s+[A-Z][A-Za-z'’\-]+)*)?$)");
    return re;
}

// A Latin name written in the sentence just before "(2020)".
const RE2& latin_name_before() {
    static const RE2 re(R"(([A-Z][A-Za-z'’\-]+)(?:\s+et\s+al\.?|\s+(?:and|&)\s+[A-Z][A-Za-z'’\-]+)?\s*$)");
    return re;
}

std::string without_spaces(std::string_view text) {
    std::string out;
    for (const char32_t c : decode_utf8(text))
        if (!is_space(c)) append_utf8(out, c);
    return out;
}

int language_group(std::string_view text) {
    const auto cps = decode_utf8(text.substr(0, std::min<std::size_t>(text.size(), 60)));
    bool han = false;
    for (const char32_t c : cps) {
        if ((c >= 0x3040 && c <= 0x30FF)) return 1;
        if (c >= 0x0400 && c <= 0x04FF) return 3;
        if (is_han(c)) han = true;
    }
    if (han) return 0;
    for (const char32_t c : cps)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F)) return 2;
    return 4;
}

class citations final : public rule_family {
public:
    explicit citations(const rule_pack& pack)
        : m_dangling(pack.rule("citation-dangling")),
          m_uncited(pack.rule("reference-uncited")),
          m_mixed(pack.rule("citation-system-mixed")),
          m_unmatched(pack.rule("citation-unmatched")),
          m_ay_uncited(pack.rule("reference-uncited-author-year")),
          m_order(pack.rule("citation-order")),
          m_list_order(pack.rule("reference-order")),
          m_reminder(pack.rule("reference-reminder")) {
        const auto& data = pack.file(data_path);
        m_not_after = words(data, "notAfter");
        m_not_before = words(data, "notBefore");
        for (const auto& w : words(data, "pointingWords")) m_pointing += decode_utf8(w);
        const auto notice = data.find("orderNumberedNotice");
        if (notice == data.end() || !notice->is_string() || notice->get<std::string>().empty())
            throw pack_error(std::string(data_path) + " 缺少文本 orderNumberedNotice");
        m_order_notice = notice->get<std::string>();
        read_system_data(pack.file(system_path));
        read_editions(pack.file(norm_path));
    }

    rule_output check(const document& doc, const review_context& ctx) const override {
        rule_output out;
        const auto numbers = entry_numbers(doc);
        std::set<int> listed;
        for (const int n : numbers)
            if (n > 0) listed.insert(n);
        const int last = listed.empty() ? 0 : *listed.rbegin();
        const auto cites = find_citations(doc, last);
        const auto keys = entry_keys(doc);
        auto ay = find_author_year(doc, keys);
        // Weak readings count only where they match an entry; a Latin name before a year counts
        // anyway in a paper that cites by name and year elsewhere or lists its entries so.
        const bool cites_by_name =
            std::any_of(ay.begin(), ay.end(), [](const ay_citation& c) { return !c.tentative; }) ||
            kind_of(doc, numbers) == list_kind::author_year;
        std::erase_if(ay, [&](ay_citation& c) {
            if (c.named_in_sentence && cites_by_name) c.tentative = false;
            if (!c.tentative) return false;
            if (!c.entry) c.entry = match(c, keys);
            return !c.entry;
        });
        const auto edition = edition_for(ctx);

        if (doc.references.empty()) {
            if (!cites.empty()) drop_unmatched(doc, cites, out);
            return out;
        }
        const auto kind = kind_of(doc, numbers);
        const bool numbered_text = std::any_of(doc.references.begin(), doc.references.end(),
                                               [](const reference_entry& e) { return e.number > 0; });
        std::size_t body_cites = 0;
        for (const auto& c : cites)
            if (!c.opens_paragraph) ++body_cites;

        if (body_cites == 0 && ay.empty() && kind == list_kind::plain) {
            out.notices.push_back(m_unknown_notice);
            out.unassessed.emplace_back("文献综述", m_unassessed_reason);
            return out;
        }
        if ((body_cites > 0 && !ay.empty()) || (!ay.empty() && numbered_text))
            report_mixed(doc, cites, ay, body_cites, numbered_text, edition, out);

        // Which entries the author–year citations reach, whatever the list's kind.
        std::vector<bool> cited_by_name(doc.references.size(), false);
        match_author_year(doc, keys, ay, cited_by_name, edition, out);

        if (kind == list_kind::author_year) {
            if (body_cites > 0 && ay.empty()) {
                drop_unmatched(doc, cites, out);
                return out;
            }
            report_ay_uncited(doc, keys, cited_by_name, edition, out);
            report_list_order(doc, keys, edition, out);
            return out;
        }
        if (kind == list_kind::plain && body_cites == 0) {
            report_ay_uncited(doc, keys, cited_by_name, edition, out);
            return out;
        }
        if (listed.size() * 2 < doc.references.size()) {
            if (!cites.empty()) drop_unmatched(doc, cites, out);
            return out;
        }
        if (body_cites > 0 && !numbered_text) out.notices.push_back(m_order_notice);
        report_dangling(doc, cites, listed, out);
        report_uncited(doc, cites, numbers, listed, cited_by_name, out);
        report_order(doc, cites, listed, edition, out);
        return out;
    }

private:
    struct edition_info {
        std::string name;  // "GB/T 7714-2015"; empty when the format is not GB/T 7714
        std::map<std::string, std::string, std::less<>> clauses;
        bool reminder_only = false;  // the edition's own text could not be checked
    };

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

    static std::string text_at(const nlohmann::json& obj, const char* key, std::string_view file) {
        const auto text = optional_text(obj, key);
        if (text.empty()) throw pack_error(std::string(file) + " 缺少文本 " + key);
        return text;
    }

    void read_system_data(const nlohmann::json& data) {
        const auto clauses = data.find("clauses");
        if (clauses == data.end() || !clauses->is_object())
            throw pack_error(std::string(system_path) + " 缺少 clauses");
        for (const auto& [year, list] : clauses->items()) {
            for (const char* key : {"numbered", "numberedList", "authorYear", "authorYearList", "mixed"})
                m_clauses[year][key] = text_at(list, key, system_path);
        }
        m_et_al = required_strings(data, "etAl", system_path);
        std::sort(m_et_al.begin(), m_et_al.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
        const auto notices = data.find("notices");
        if (notices == data.end()) throw pack_error(std::string(system_path) + " 缺少 notices");
        m_unknown_notice = text_at(*notices, "unknownSystem", system_path);
        m_unassessed_reason = text_at(*notices, "unassessed", system_path);
        m_chinese_order_notice = text_at(*notices, "chineseOrder", system_path);
        const auto details = data.find("orderDetail");
        const auto names = data.find("whatNames");
        if (details == data.end() || names == data.end())
            throw pack_error(std::string(system_path) + " 缺少 orderDetail 或 whatNames");
        for (const char* key : {"language", "author", "year"}) {
            m_order_details[key] = text_at(*details, key, system_path);
            m_order_names[key] = text_at(*names, key, system_path);
        }
    }

    void read_editions(const nlohmann::json& data) {
        const auto editions = data.find("editions");
        if (editions == data.end() || !editions->is_array())
            throw pack_error(std::string(norm_path) + " 缺少 editions");
        for (const auto& e : *editions) {
            const auto year = e.find("year");
            if (year == e.end() || !year->is_number_integer())
                throw pack_error(std::string(norm_path) + " 的版本年份应为整数");
            const auto reminders = e.find("reminderOnly");
            m_editions.push_back({year->get<int>(), text_at(e, "name", norm_path), text_at(e, "inForceFrom", norm_path),
                                  reminders != e.end() && reminders->is_array() && !reminders->empty()});
            if (!m_clauses.contains(std::to_string(year->get<int>())))
                throw pack_error(std::string(system_path) + " 缺少 " + std::to_string(year->get<int>()) +
                                 " 版的条款号");
        }
        std::sort(m_editions.begin(), m_editions.end(),
                  [](const auto& a, const auto& b) { return a.in_force_from < b.in_force_from; });
    }

    // The edition the report format names, else the one in force on the day;
    // none when the format is not GB/T 7714 (the findings then name no clause).
    edition_info edition_for(const review_context& ctx) const {
        static const RE2 gbt(R"(7714)");
        static const RE2 gbt_year(R"(7714\s*[-‐－–—]?\s*(\d{4}))");
        const auto format = trim(ctx.report_format);
        if (!format.empty() && !RE2::PartialMatch(format, gbt)) return {};
        const known_edition* chosen = nullptr;
        int year = 0;
        if (RE2::PartialMatch(format, gbt_year, &year)) {
            for (const auto& e : m_editions)
                if (e.year == year) chosen = &e;
            if (!chosen) return {};
        } else {
            chosen = &m_editions.front();
            for (const auto& e : m_editions)
                if (e.in_force_from <= ctx.today) chosen = &e;
        }
        return {chosen->name, m_clauses.at(std::to_string(chosen->year)), chosen->reminder_only};
    }

    static std::string clause_of(const edition_info& ed, std::string_view key) {
        if (ed.name.empty()) return {};
        const auto it = ed.clauses.find(key);
        return it == ed.clauses.end() ? std::string() : "（" + ed.name + " 第 " + it->second + " 条）";
    }

    // ---- 顺序编码制 ----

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

    static bool author_year_shaped(const reference_entry& e) {
        static const RE2 author_year(R"(^[^.．。\[［]{1,80}?[,，]\s*(?:1[5-9]|20)\d\d[a-z]?\s*[.．。])");
        static const RE2 author_dot_year(R"(^[^\[［]{1,80}?[.．。]\s*(?:1[5-9]|20)\d\d[a-z]?\s*[.．。])");
        return RE2::PartialMatch(e.body, author_year) || RE2::PartialMatch(e.body, author_dot_year);
    }

    // The number each entry answers to. A list whose numbers are in none of
    // its texts is read as numbered in order: Word's automatic numbering never
    // reaches the text. An author–year list ("张三, 2020. 题名") is not.
    static std::vector<int> entry_numbers(const document& doc) {
        std::vector<int> numbers;
        for (const auto& e : doc.references) numbers.push_back(e.number);
        if (numbers.empty() || std::any_of(numbers.begin(), numbers.end(), [](int n) { return n > 0; })) return numbers;
        const auto author_year_entries =
            std::count_if(doc.references.begin(), doc.references.end(), author_year_shaped);
        if (static_cast<std::size_t>(author_year_entries) * 2 >= numbers.size()) return numbers;
        for (std::size_t k = 0; k < numbers.size(); ++k) numbers[k] = static_cast<int>(k + 1);
        return numbers;
    }

    static list_kind kind_of(const document& doc, const std::vector<int>& numbers) {
        if (std::any_of(doc.references.begin(), doc.references.end(), [](const auto& e) { return e.number > 0; }))
            return list_kind::numbered;
        if (std::none_of(numbers.begin(), numbers.end(), [](int n) { return n > 0; })) return list_kind::author_year;
        return list_kind::plain;
    }

    void report_uncited(const document& doc, const std::vector<citation>& cites, const std::vector<int>& numbers,
                        const std::set<int>& listed, const std::vector<bool>& cited_by_name, rule_output& out) const {
        std::set<int> cited;
        for (const auto& c : cites)
            if (!c.opens_paragraph) cited.insert(c.numbers.begin(), c.numbers.end());
        std::set<int> reported;
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            const int n = numbers[k];
            if (n <= 0 || cited.contains(n) || cited_by_name[k] || !listed.contains(n) || !reported.insert(n).second)
                continue;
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

    // Entry numbers follow the order of first citation: the k-th entry first
    // cited is [k]. One finding names the first entry cited out of turn and
    // how many are out of place.
    void report_order(const document& doc, const std::vector<citation>& cites, const std::set<int>& listed,
                      const edition_info& ed, rule_output& out) const {
        std::vector<int> first_cited;
        std::set<int> seen;
        const citation* at = nullptr;
        std::vector<const citation*> where;
        for (const auto& c : cites) {
            if (c.opens_paragraph) continue;
            auto numbers = c.numbers;
            std::sort(numbers.begin(), numbers.end());
            for (const int n : numbers)
                if (listed.contains(n) && seen.insert(n).second) {
                    first_cited.push_back(n);
                    where.push_back(&c);
                }
        }
        auto in_order = first_cited;
        std::sort(in_order.begin(), in_order.end());
        std::size_t wrong = 0, first = first_cited.size();
        for (std::size_t k = 0; k < first_cited.size(); ++k)
            if (first_cited[k] != in_order[k]) {
                ++wrong;
                if (first == first_cited.size()) first = k;
            }
        if (wrong == 0) return;
        at = where[first];
        const auto clause = clause_of(ed, "numbered");
        out.findings.push_back({
            .rule = &m_order,
            .paragraph = at->paragraph,
            .quote = sentence_at(doc, at->paragraph, at->offset),
            .title = fill(m_order.title, {{"number", std::to_string(first_cited[first])},
                                          {"expected", std::to_string(in_order[first])},
                                          {"clause", clause}}),
            .advice = fill(m_order.advice, {{"count", std::to_string(wrong)}}),
        });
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

    // ---- 著者-出版年制 ----

    std::string strip_et_al(std::string text) const {
        text = trim(text);
        for (bool again = true; again;) {
            again = false;
            for (const auto& w : m_et_al)
                if (text.size() > w.size() && text.ends_with(w)) {
                    text = trim(text.substr(0, text.size() - w.size()));
                    again = true;
                }
        }
        return text;
    }

    // The first author of an entry: its text up to the first separator.
    std::vector<entry_key> entry_keys(const document& doc) const {
        std::vector<entry_key> keys;
        static const RE2 first_author(R"(^\s*([^,，.．。(（\[［]{1,60}))");
        static const RE2 latin_word(R"(^([A-Za-z\x{C0}-\x{24F}'’\-]+))");
        for (const auto& e : doc.references) {
            entry_key k;
            std::string head;
            if (RE2::PartialMatch(e.body, first_author, &head)) {
                head = strip_et_al(head);
                std::string word;
                if (language_group(head) == 2 && RE2::PartialMatch(head, latin_word, &word)) {
                    k.key = ascii_lower(word);
                    k.author = word;
                } else {
                    k.key = without_spaces(head);
                    k.author = head;
                }
            }
            re2::StringPiece rest(e.body);
            std::string year, suffix;
            static const RE2 year_token(R"((?:^|[^\d])((?:1[5-9]|20)\d\d)([a-z]?)(?:[^\da-zA-Z]|$))");
            while (RE2::FindAndConsume(&rest, year_token, &year, &suffix)) k.years.emplace_back(year, suffix);
            k.group = language_group(e.body);
            keys.push_back(std::move(k));
        }
        return keys;
    }

    static bool same_author(const std::string& cited, const std::string& listed) {
        if (cited.empty() || listed.empty()) return false;
        if (cited == listed) return true;
        // "（张，2020）" names the surname alone; "王和平" read as "王 和 平" keeps its first character.
        const bool chinese = static_cast<unsigned char>(cited[0]) >= 0x80;
        return chinese && (listed.starts_with(cited) || cited.starts_with(listed));
    }

    // "2020" against "2020a" (or the other way) matches when nothing matches
    // exactly: the year is right, the letter a detail.
    static bool year_matches(const ay_citation& c, const entry_key& k, bool exact = false) {
        return std::any_of(k.years.begin(), k.years.end(),
                           [&](const auto& y) { return y.first == c.year && (!exact || y.second == c.suffix); });
    }

    std::optional<std::size_t> match(const ay_citation& c, const std::vector<entry_key>& keys) const {
        for (const bool exact : {true, false})
            for (std::size_t k = 0; k < keys.size(); ++k)
                if (same_author(c.key, keys[k].key) && year_matches(c, keys[k], exact)) return k;
        return std::nullopt;
    }

    std::vector<ay_citation> find_author_year(const document& doc, const std::vector<entry_key>& keys) const {
        std::vector<ay_citation> out;
        for (std::size_t p = 0; p < doc.body_end; ++p) {
            if (doc.heading_depth[p] > 0) continue;
            const auto& text = doc.paragraphs[p].text;
            re2::StringPiece rest(text);
            re2::StringPiece whole, inner;
            while (RE2::FindAndConsume(&rest, parenthesis(), &whole, &inner)) {
                const auto begin = static_cast<std::size_t>(whole.data() - text.data());
                read_bracket(text, p, begin, std::string(inner.data(), inner.size()), keys, out);
            }
        }
        return out;
    }

    void read_bracket(const std::string& text, std::size_t p, std::size_t begin, const std::string& inner,
                      const std::vector<entry_key>& keys, std::vector<ay_citation>& out) const {
        std::string year, suffix;
        if (RE2::FullMatch(inner, year_only(), &year, &suffix)) {
            read_narrative(text, p, begin, year, suffix, keys, out);
            return;
        }
        static const RE2 separator(R"(\s*[;；]\s*)");
        std::string parts = inner;
        RE2::GlobalReplace(&parts, separator, "\n");
        std::vector<ay_citation> found;
        std::size_t start = 0;
        while (start <= parts.size()) {
            const auto end = std::min(parts.find('\n', start), parts.size());
            const auto part = trim(std::string_view(parts).substr(start, end - start));
            start = end + 1;
            std::string author;
            std::string comma;
            if (!RE2::FullMatch(part, ay_part(), &author, &comma, &year, &suffix)) return;  // not a citation bracket
            auto c = citation_of(author);
            if (!c) return;
            // "（截至2020）" is a phrase, "（张三，2020）" a citation: a Chinese name takes its comma.
            if (comma.empty() && static_cast<unsigned char>(c->key[0]) >= 0x80) return;
            c->paragraph = p;
            c->offset = begin;
            c->year = year;
            c->suffix = suffix;
            found.push_back(std::move(*c));
        }
        for (auto& c : found) out.push_back(std::move(c));
    }

    std::optional<ay_citation> citation_of(const std::string& written) const {
        const auto author = trim(written);
        std::string first;
        ay_citation c;
        if (RE2::FullMatch(author, chinese_author(), &first)) {
            first = strip_et_al(first);
            c.author = author;
            c.key = without_spaces(first);
            c.tentative = char_count(c.key) > 6;  // an institution, or words that only look like one
            return c;
        }
        if (RE2::FullMatch(author, latin_author(), &first)) {
            c.author = author;
            c.key = ascii_lower(first);
            return c;
        }
        return std::nullopt;
    }

    // "张三（2020）" and "Smith (2020)": the name stands in the sentence. A
    // Chinese name has no visible boundary, so it counts only when an entry's
    // first author ends the words before the bracket; a Latin one is a word.
    void read_narrative(const std::string& text, std::size_t p, std::size_t begin, const std::string& year,
                        const std::string& suffix, const std::vector<entry_key>& keys,
                        std::vector<ay_citation>& out) const {
        auto before = strip_et_al(std::string(text.substr(0, begin)));
        ay_citation c;
        c.paragraph = p;
        c.offset = begin;
        c.year = year;
        c.suffix = suffix;
        const auto compact = without_spaces(before);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (keys[k].key.empty() || keys[k].group == 2 || !compact.ends_with(keys[k].key)) continue;
            c.author = keys[k].author;
            c.key = keys[k].key;
            if (!year_matches(c, keys[k])) continue;
            c.entry = k;
            out.push_back(std::move(c));
            return;
        }
        std::string name;
        const auto tail = before.size() > 120 ? before.substr(before.size() - 120) : before;
        if (RE2::PartialMatch(tail, latin_name_before(), &name)) {
            c.author = name;
            c.key = ascii_lower(name);
            c.tentative = c.named_in_sentence = true;  // "China (2020)" names a country, not an author
            out.push_back(std::move(c));
        }
    }

    void report_mixed(const document& doc, const std::vector<citation>& cites, const std::vector<ay_citation>& ay,
                      std::size_t body_cites, bool numbered_list, const edition_info& ed, rule_output& out) const {
        const auto& first = ay.front();
        std::string detail =
            body_cites > 0 ? "正文有 " + std::to_string(body_cites) + " 处 [n] 式引用和 " + std::to_string(ay.size()) +
                                 " 处（著者，年）式引用。"
                           : "参考文献表按序号编排，正文却有 " + std::to_string(ay.size()) + " 处（著者，年）式引用。";
        (void)cites;
        (void)numbered_list;
        out.findings.push_back({
            .rule = &m_mixed,
            .paragraph = first.paragraph,
            .quote = sentence_at(doc, first.paragraph, first.offset),
            .title = fill(m_mixed.title, {{"clause", clause_of(ed, "mixed")}}),
            .advice = fill(m_mixed.advice, {{"detail", detail}}),
        });
    }

    // Each author–year citation against the list; the unmatched ones are
    // reported once per name and year, with how often the paper cites them.
    void match_author_year(const document& doc, const std::vector<entry_key>& keys, std::vector<ay_citation>& ay,
                           std::vector<bool>& cited, const edition_info& ed, rule_output& out) const {
        struct miss {
            const ay_citation* first;
            int count;
        };
        std::map<std::string, miss> misses;
        std::vector<std::string> order;
        for (auto& c : ay) {
            if (!c.entry) c.entry = match(c, keys);
            if (c.entry) {
                cited[*c.entry] = true;
                continue;
            }
            const auto label = c.author + "，" + c.year + c.suffix;
            auto [it, added] = misses.try_emplace(label, miss{&c, 0});
            ++it->second.count;
            if (added) order.push_back(label);
        }
        const auto clause = clause_of(ed, "authorYear");
        for (const auto& label : order) {
            const auto& m = misses.at(label);
            out.findings.push_back({
                .rule = &m_unmatched,
                .paragraph = m.first->paragraph,
                .quote = sentence_at(doc, m.first->paragraph, m.first->offset),
                .title = fill(m_unmatched.title, {{"citation", label}, {"clause", clause}}),
                .advice = fill(m_unmatched.advice, {{"citation", label},
                                                    {"count", std::to_string(m.count)},
                                                    {"author", m.first->author},
                                                    {"year", m.first->year + m.first->suffix}}),
            });
        }
    }

    static std::string first_year(const entry_key& k) {
        return k.years.empty() ? std::string("?") : k.years.front().first + k.years.front().second;
    }

    void report_ay_uncited(const document& doc, const std::vector<entry_key>& keys, const std::vector<bool>& cited,
                           const edition_info& ed, rule_output& out) const {
        const auto clause = clause_of(ed, "authorYearList");
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (cited[k]) continue;
            const auto& e = doc.references[k];
            const auto quote = trim(doc.paragraphs[e.paragraph].text);
            out.findings.push_back({
                .rule = &m_ay_uncited,
                .paragraph = e.paragraph,
                .quote = quote,
                .title = fill(m_ay_uncited.title, {{"entry", clip(e.body, 24)}, {"clause", clause}}),
                .advice = fill(m_ay_uncited.advice, {{"author", keys[k].author}, {"year", first_year(keys[k])}}),
            });
        }
    }

    // Language groups stay together; Western first authors run A to Z; one
    // author's works run by year. Chinese names may follow pinyin or strokes,
    // so their order is not judged.
    void report_list_order(const document& doc, const std::vector<entry_key>& keys, const edition_info& ed,
                           rule_output& out) const {
        if (keys.size() < 3) return;
        std::size_t wrong = 0;
        std::optional<std::pair<std::size_t, std::string>> first;
        std::set<int> closed;
        for (std::size_t k = 1; k < keys.size(); ++k) {
            const auto& prev = keys[k - 1];
            const auto& cur = keys[k];
            std::string what;
            if (cur.group != prev.group) {
                closed.insert(prev.group);
                if (closed.contains(cur.group)) what = "language";
            } else if (!cur.key.empty() && cur.key == prev.key) {
                if (first_year(cur) < first_year(prev)) what = "year";
            } else if (cur.group == 2 && !cur.key.empty() && !prev.key.empty() && cur.key < prev.key) {
                what = "author";
            }
            if (what.empty()) continue;
            ++wrong;
            if (!first) first = {k, what};
        }
        out.notices.push_back(m_chinese_order_notice);
        if (!first) return;
        const auto k = first->first;
        const auto& what = first->second;
        const auto entry = clip(doc.references[k].body, 24);
        const auto previous = clip(doc.references[k - 1].body, 24);
        const auto detail = fill(m_order_details.at(what), {{"entry", entry}, {"previous", previous}});
        const auto& e = doc.references[k];
        if (ed.reminder_only) {
            out.findings.push_back({
                .rule = &m_reminder,
                .paragraph = e.paragraph,
                .quote = trim(doc.paragraphs[e.paragraph].text),
                .title = fill(m_reminder.title, {{"text", "参考文献表可能没有按" + m_order_names.at(what) + "排列（" +
                                                              ed.name + " 原文未能核对）"}}),
                .advice = fill(m_reminder.advice, {{"note", detail}}),
            });
            return;
        }
        out.findings.push_back({
            .rule = &m_list_order,
            .paragraph = e.paragraph,
            .quote = trim(doc.paragraphs[e.paragraph].text),
            .title =
                fill(m_list_order.title,
                     {{"what", m_order_names.at(what)}, {"entry", entry}, {"clause", clause_of(ed, "authorYearList")}}),
            .advice = fill(m_list_order.advice, {{"count", std::to_string(wrong)}, {"detail", detail}}),
        });
    }

    struct known_edition {
        int year = 0;
        std::string name;
        std::string in_force_from;
        bool reminder_only = false;
    };

    const rule_info& m_dangling;
    const rule_info& m_uncited;
    const rule_info& m_mixed;
    const rule_info& m_unmatched;
    const rule_info& m_ay_uncited;
    const rule_info& m_order;
    const rule_info& m_list_order;
    const rule_info& m_reminder;
    std::vector<std::string> m_not_after, m_not_before;
    std::u32string m_pointing;  // characters that point at a figure or equation: 见, 如 …
    std::string m_order_notice;
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>
        m_clauses;                     // year → key → clause
    std::vector<std::string> m_et_al;  // longest first
    std::string m_unknown_notice, m_unassessed_reason, m_chinese_order_notice;
    std::map<std::string, std::string, std::less<>> m_order_details, m_order_names;
    std::vector<known_edition> m_editions;  // oldest first
};

}  // namespace

std::unique_ptr<rule_family> make_citations(const rule_pack& pack) { return std::make_unique<citations>(pack); }

}  // namespace review
