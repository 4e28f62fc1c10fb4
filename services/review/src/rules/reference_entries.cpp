// Reference entries checked against GB/T 7714: every entry needs its document
// type marker and the items its type cannot do without (a journal article's
// journal, volume or number and pages; a book's place and publisher; a
// thesis's awarding place and institution; an online resource's address and
// access date). Which edition applies, which markers it knows, what it asks
// of online and printed resources and the clause behind each type are data
// (references/gbt7714.json); the code only reads the shape of an entry. It
// reports what is missing and a persistent identifier out of its place; how
// an item is punctuated is at most a reminder that costs nothing: the sources
// differ there and a wrong accusation costs the student more than a missed one.
#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "../rule_pack.hpp"
#include "../text.hpp"

namespace review {

namespace {

using json = nlohmann::json;

constexpr std::string_view data_path = "references/gbt7714.json";

enum class item {
    type_marker,
    valid_type_marker,
    authors,
    title,
    journal,
    year,
    volume_number,
    pages,
    place,
    publisher,
    place_or_publisher,
    url,
    access_date,
    doi,
};

const std::map<std::string, item, std::less<>>& item_keys() {
    static const std::map<std::string, item, std::less<>> keys = {
        {"typeMarker", item::type_marker},
        {"validTypeMarker", item::valid_type_marker},
        {"authors", item::authors},
        {"title", item::title},
        {"journal", item::journal},
        {"year", item::year},
        {"volumeNumber", item::volume_number},
        {"pages", item::pages},
        {"place", item::place},
        {"publisher", item::publisher},
        {"placeOrPublisher", item::place_or_publisher},
        {"url", item::url},
        {"accessDate", item::access_date},
        {"doi", item::doi},
    };
    return keys;
}

struct doc_type {
    std::string name;
    std::vector<item> print_items;
    std::optional<std::vector<item>> online_items;  // when an online copy needs less than print
    bool network = false;                           // the type exists only online ([EB])
    std::map<item, std::string> names;              // the type's own words for an item
};

struct edition {
    std::string name;
    int year = 0;
    std::string in_force_from;
    std::set<std::string, std::less<>> types;
    bool types_complete = true;  // false: a marker outside the list may still be valid
    std::set<std::string, std::less<>> carriers;
    std::set<std::string, std::less<>> network_carriers;
    std::vector<item> network_items;
    bool print_access_date_omitted = false;
    std::optional<std::set<std::string, std::less<>>> access_date_types;  // online types that need one; all when unset
    std::map<std::string, std::string, std::less<>> clauses;  // type code (or "wholeSerial", "doi" …) → clause
    std::set<std::string, std::less<>> reminder_only;         // points the edition's own text could not settle
    std::map<std::string, std::set<item>, std::less<>>
        analytic_optional;  // a part ("…[C]// 会议名, 2022") may omit these
};

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Data readers: every malformed field stops the pack at start with the file named.
[[noreturn]] void bad_data(const std::string& what) { throw pack_error(std::string(data_path) + " " + what); }

const json& field(const json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end()) bad_data(std::string("缺少字段 ") + key);
    return *it;
}

std::string text_field(const json& obj, const char* key) {
    const auto& value = field(obj, key);
    if (!value.is_string() || value.get<std::string>().empty()) bad_data(std::string("的 ") + key + " 应为非空文本");
    return value.get<std::string>();
}

std::vector<std::string> text_list(const json& obj, const char* key) {
    const auto& value = field(obj, key);
    if (!value.is_array()) bad_data(std::string("的 ") + key + " 应为数组");
    std::vector<std::string> out;
    for (const auto& v : value) {
        if (!v.is_string() || v.get<std::string>().empty()) bad_data(std::string("的 ") + key + " 只能含非空文本");
        out.push_back(v.get<std::string>());
    }
    return out;
}

bool flag_field(const json& obj, const char* key, bool fallback) {
    const auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (!it->is_boolean()) bad_data(std::string("的 ") + key + " 应为 true 或 false");
    return it->get<bool>();
}

item item_of(const std::string& key) {
    const auto it = item_keys().find(key);
    if (it == item_keys().end()) bad_data("提到未知的著录项目 " + key);
    return it->second;
}

std::vector<item> item_list(const json& obj, const char* key) {
    std::vector<item> out;
    for (const auto& k : text_list(obj, key)) out.push_back(item_of(k));
    return out;
}

bool is_date(const std::string& text) {
    static const RE2 date(R"(\d{4}-\d{2}-\d{2})");
    return RE2::FullMatch(text, date);
}

// Patterns over an entry's text.
const RE2& access_date_pattern() {
    static const RE2 re(
        R"([\[［]\s*(?:19|20)\d\d\s*[-‐－–—/.．年]\s*\d{1,2}\s*[-‐－–—/.．月]\s*\d{1,2}\s*日?\s*[\]］])");
    return re;
}
const RE2& url_pattern() {
    static const RE2 re(R"((?i)(?:https?|ftp)://\S+|www\.\S+|doi\s*[:：]\s*10\.\S+)");
    return re;
}
const RE2& year_pattern() {
    static const RE2 re(R"((?:^|[^\d])(?:1[5-9]|20)\d\d[a-z]?(?:[^\da-z]|$))");
    return re;
}
// Author–year lists put the year right after the authors: "张三, 2020a. 题名[J]".
const RE2& year_after_authors() {
    static const RE2 re(R"([,，]\s*(?:1[5-9]|20)\d\d[a-z]?\s*[.．。]|[(（]\s*(?:1[5-9]|20)\d\d[a-z]?\s*[)）])");
    return re;
}
// "作者. 题名": a separator with words on both sides; "2.0" inside a title is none.
const RE2& author_separator() {
    static const RE2 re(R"((?:[^\d\s][.．。]|[.．。]\s)\s*[^\s.．。])");
    return re;
}
// "35(3)", "2018(6)", "2020, (3)", "35(S1)", "35(增刊)"; an update date "(2020-01-01)" is none.
const RE2& number_in_parentheses() {
    static const RE2 re(
        R"((?:\d|[,，])\s*[(（]\s*(?:[A-Za-z]{0,5}\s*\d{1,3}(?:\s*[-‐－–—/]\s*\d{1,3})?|增刊[^)）]{0,6}|专刊[^)）]{0,6})\s*[)）])");
    return re;
}
// "2020年第3期", "第35卷".
const RE2& volume_in_words() {
    static const RE2 re(R"(\d\s*[卷期])");
    return re;
}
const RE2& volume_after_year() {
    static const RE2 re(R"((?:1[5-9]|20)\d\d[a-z]?\s*[,，]\s*\d{1,4}\s*(?:[:：(（.．。,，]|$))");
    return re;
}
// Author–year lists: "刊名, 35(3)" — three digits at most, so "刊名, 2020(" is no volume.
const RE2& volume_after_journal() {
    static const RE2 re(R"(^[^,，\d][^,，]*[,，]\s*\d{1,3}\s*[:：(（])");
    return re;
}
const RE2& volume_word() {
    static const RE2 re(R"((?i)\b(?:vol|no)\.?\s*\d)");
    return re;
}
// After the links are gone, a colon before a number in a journal reference is the page.
const RE2& pages_pattern() {
    static const RE2 re(R"((?i)[:：]\s*[a-z]{0,2}\d+|\bpp?\.\s*\d|\d\s*页)");
    return re;
}
// "出版地: 出版者": words (no digits) before a colon, words after it.
// A place may end in an abbreviated state or country: "Cambridge, Mass.:",
// "Washington, D.C.:", "Berkeley, Calif.:".
const RE2& place_and_publisher() {
    static const RE2 re(
        R"((?:^|[.．。]|//)\s*[^.．。:：\d/\[\]［］]{1,40}?(?:[,，]\s*(?:[A-Z][A-Za-z]{0,5}\.\s*)+)?\s*[:：]\s*[^\d\s:：/.．。,，])");
    return re;
}
const RE2& place_then_year() {
    static const RE2 re(R"((?:^|[.．。]|//)\s*[^.．。:：\d/\[\]［］]{1,40}?\s*[:：]\s*(?:1[5-9]|20)\d\d)");
    return re;
}
// A whole serial cited as such: "1984, 1(1)-. 武汉: 中华医学会湖北分会, 1984-." or
// "1957(1)-1990(4). 北京: 北京图书馆, 1957-1990." — a run of years and issues, no pages.
const RE2& serial_run() {
    static const RE2 re(
        R"((?:1[5-9]|20)\d\d\s*(?:[,，]\s*\d+\s*)?(?:[(（]\s*\d+\s*[)）])?\s*[-‐－–—]\s*(?:(?:1[5-9]|20)\d\d\s*(?:[(（]\s*\d+\s*[)）])?)?\s*(?:[.．。]|$))");
    return re;
}
const RE2& words_before_year() {
    static const RE2 re(R"((?:^|[.．。]|//)\s*([^.．。:：,，\d/]{1,60}?)\s*[,，]\s*(?:1[5-9]|20)\d\d)");
    return re;
}
// A whole journal reference after the title: "刊名, 2020, 3(2): 1-9." (volume or number may stand alone).
const RE2& journal_tail_shape() {
    static const RE2 re(
        R"(^[^\d,，.．。][^,，]*[,，]\s*(?:1[5-9]|20)\d\d[a-z]?\s*(?:[,，]\s*\d{1,4}\s*(?:[(（]\s*\d{1,3}\s*[)）])?|[(（]\s*\d{1,3}\s*[)）])\s*[:：]\s*[A-Za-z]?\d+(?:\s*[-‐－–—~～]\s*[A-Za-z]?\d+)?\s*[.．。]?\s*$)");
    return re;
}

// An article published online first: "刊名, 2024-05-09." stands for year, volume and pages.
const RE2& online_first_shape() {
    static const RE2 re(R"(^[^,，\d][^,，]*[,，]\s*(?:19|20)\d\d-\d{1,2}-\d{1,2}\s*[.．。]?\s*$)");
    return re;
}

// An online article not yet in an issue: "刊名, 2025." with its link.
const RE2& year_only_journal_shape() {
    static const RE2 re(R"(^[^,，\d][^,，]*[,，]\s*(?:19|20)\d\d\s*[.．。]?\s*$)");
    return re;
}

// Where a DOI ends in an entry, if it has one.
std::optional<std::size_t> doi_end_in(std::string_view body) {
    static const RE2 doi(R"(((?i)doi\s*[:：]\s*10\.\S+|https?://(?:dx\.)?doi\.org/\S+))");
    re2::StringPiece input(body.data(), body.size()), hit;
    if (!RE2::PartialMatch(input, doi, &hit)) return std::nullopt;
    auto end = static_cast<std::size_t>(hit.data() - body.data()) + hit.size();
    while (end > 0 && (body[end - 1] == '.' || body[end - 1] == ',')) --end;
    return end;
}

struct marker {
    std::string type;     // upper-cased, "EB"
    std::string carrier;  // "OL", or empty
    std::size_t begin = 0, end = 0;
};

// Segments of an entry: the text up to each "." / "．" / "。" that ends an
// item. A half-width full stop ends one only before a space, a non-ASCII
// character or the end, so "2.0" and "10.1007" stay whole.
struct segment {
    std::size_t begin = 0, end = 0;  // the text, separator excluded
};

std::vector<segment> segments_of(std::string_view body) {
    std::vector<segment> out;
    std::size_t start = 0;
    auto close = [&](std::size_t end, std::size_t next) {
        if (!trim(body.substr(start, end - start)).empty()) out.push_back({start, end});
        start = next;
    };
    for (std::size_t k = 0; k < body.size();) {
        if (body[k] == '.' &&
            (k + 1 == body.size() || body[k + 1] == ' ' || static_cast<unsigned char>(body[k + 1]) >= 0x80)) {
            close(k, k + 1);
            ++k;
        } else if (body.compare(k, 3, "．") == 0 || body.compare(k, 3, "。") == 0) {
            close(k, k + 3);
            k += 3;
        } else {
            ++k;
        }
    }
    close(body.size(), body.size());
    return out;
}

class reference_entries final : public rule_family {
public:
    explicit reference_entries(const rule_pack& pack)
        : m_rule(pack.rule("reference-incomplete")),
          m_misplaced(pack.rule("reference-element-order")),
          m_reminder(pack.rule("reference-reminder")) {
        const auto& data = pack.file(data_path);
        read_items(field(data, "items"));
        read_types(field(data, "types"));
        read_editions(field(data, "editions"));
        if (!m_types.contains("J")) bad_data("的 types 缺少期刊 J：没有标识的期刊文献要按它补标识");
        const auto& placeholders = field(data, "placeholders");
        m_place_placeholders = text_list(placeholders, "place");
        m_publisher_placeholders = text_list(placeholders, "publisher");
        for (auto& w : text_list(data, "publisherWords")) m_publisher_words.push_back(ascii_lower(w));
        for (auto& w : text_list(data, "institutionWords")) m_publisher_words.push_back(ascii_lower(w));
        for (auto& w : text_list(data, "places")) m_places.insert(ascii_lower(w));
        const auto& notices = field(data, "notices");
        m_not_checked = text_field(notices, "notChecked");
        m_unknown_edition = text_field(notices, "unknownEdition");
        m_superseded = text_field(notices, "superseded");
        const auto& notes = field(data, "notes");
        m_unknown_marker_note = text_field(notes, "unknownMarker");
        m_print_access_date_note = text_field(notes, "printAccessDate");
        m_doi_note = text_field(notes, "doiNotLast");
        m_place_omitted_note = text_field(notes, "placeOmitted");
        m_punctuation_note = text_field(notes, "punctuationMixed");
        m_old_print_words = text_list(data, "oldPrintWords");
        m_era_names = text_list(data, "eraNames");
    }

    rule_output check(const document& doc, const review_context& ctx) const override {
        rule_output out;
        if (doc.references.empty()) return out;
        const edition* chosen = choose_edition(ctx, out.notices);
        if (!chosen) return out;
        out.meta.emplace_back("referenceEdition", chosen->name);
        for (std::size_t k = 0; k < doc.references.size(); ++k) check_entry(doc, k, *chosen, out);
        return out;
    }

private:
    void read_items(const json& items) {
        for (const auto& [key, value] : item_keys()) m_item_names[value] = text_field(items, key.c_str());
    }

    void read_types(const json& types) {
        if (!types.is_object() || types.empty()) bad_data("的 types 应为非空对象");
        for (const auto& [code, t] : types.items()) {
            doc_type type;
            type.name = text_field(t, "name");
            type.print_items = item_list(t, "requires");
            if (t.contains("onlineRequires")) type.online_items = item_list(t, "onlineRequires");
            type.network = flag_field(t, "network", false);
            if (const auto names = t.find("itemNames"); names != t.end()) {
                if (!names->is_object()) bad_data("的 itemNames 应为对象");
                for (const auto& [key, name] : names->items()) {
                    if (!name.is_string()) bad_data("的 itemNames 只能含文本");
                    type.names[item_of(key)] = name.get<std::string>();
                }
            }
            m_types.emplace(code, std::move(type));
        }
    }

    void read_editions(const json& editions) {
        if (!editions.is_array() || editions.empty()) bad_data("的 editions 应为非空数组");
        for (const auto& e : editions) {
            edition ed;
            ed.name = text_field(e, "name");
            const auto& year = field(e, "year");
            if (!year.is_number_integer()) bad_data("的版本年份应为整数");
            ed.year = year.get<int>();
            ed.in_force_from = text_field(e, "inForceFrom");
            if (!is_date(ed.in_force_from)) bad_data("的 inForceFrom 应写作 YYYY-MM-DD");
            for (auto& code : text_list(e, "types")) {
                if (!m_types.contains(code)) bad_data(ed.name + " 列出了 types 中没有的标识 " + code);
                ed.types.insert(code);
            }
            field(e, "typesComplete");
            ed.types_complete = flag_field(e, "typesComplete", true);
            for (auto& c : text_list(e, "carriers")) ed.carriers.insert(c);
            for (auto& c : text_list(e, "networkCarriers")) ed.network_carriers.insert(c);
            ed.network_items = item_list(e, "networkRequires");
            const auto print = text_field(e, "printAccessDate");
            if (print != "optional" && print != "omitted") bad_data("的 printAccessDate 应为 optional 或 omitted");
            ed.print_access_date_omitted = print == "omitted";
            if (e.contains("accessDateTypes")) {
                ed.access_date_types.emplace();
                for (auto& code : text_list(e, "accessDateTypes")) ed.access_date_types->insert(code);
            }
            const auto& clauses = field(e, "clauses");
            if (!clauses.is_object()) bad_data("的 clauses 应为对象");
            for (const auto& code : ed.types)
                if (!clauses.contains(code)) bad_data(ed.name + " 的 clauses 缺少 " + code);
            for (const auto& [key, value] : clauses.items()) {
                if (!value.is_string() || value.get<std::string>().empty()) bad_data("的 clauses 只能含非空文本");
                ed.clauses[key] = value.get<std::string>();
            }
            for (auto& point : text_list(e, "reminderOnly")) ed.reminder_only.insert(point);
            if (const auto optional = e.find("analyticOptional"); optional != e.end()) {
                if (!optional->is_object()) bad_data("的 analyticOptional 应为对象");
                for (const auto& [code, items] : optional->items()) {
                    if (!m_types.contains(code)) bad_data(ed.name + " 的 analyticOptional 提到未知的标识 " + code);
                    for (auto& key : text_list(*optional, code.c_str()))
                        ed.analytic_optional[code].insert(item_of(key));
                }
            }
            m_editions.push_back(std::move(ed));
        }
        std::sort(m_editions.begin(), m_editions.end(),
                  [](const edition& a, const edition& b) { return a.in_force_from < b.in_force_from; });
    }

    // The edition named by the report format, or the one in force on the day
    // of the review when the format names none. Formats other than GB/T 7714
    // are not checked here: their entries follow other rules.
    const edition* choose_edition(const review_context& ctx, std::vector<std::string>& notices) const {
        static const RE2 gbt(R"(7714)");
        static const RE2 gbt_year(R"(7714\s*[-‐－–—]?\s*(\d{4}))");
        const auto format = trim(ctx.report_format);
        if (!format.empty() && !RE2::PartialMatch(format, gbt)) {
            notices.push_back(fill(m_not_checked, {{"format", format}}));
            return nullptr;
        }
        int year = 0;
        if (!RE2::PartialMatch(format, gbt_year, &year)) return in_force_on(ctx.today);
        const auto hit =
            std::find_if(m_editions.begin(), m_editions.end(), [&](const edition& e) { return e.year == year; });
        if (hit == m_editions.end()) {
            notices.push_back(fill(m_unknown_edition, {{"year", std::to_string(year)}}));
            return nullptr;
        }
        const auto next = std::next(hit);
        if (next != m_editions.end() && next->in_force_from <= ctx.today)
            notices.push_back(
                fill(m_superseded, {{"edition", hit->name}, {"date", next->in_force_from}, {"successor", next->name}}));
        return &*hit;
    }

    const edition* in_force_on(const std::string& today) const {
        const edition* current = &m_editions.front();
        for (const auto& e : m_editions)
            if (e.in_force_from <= today) current = &e;
        return current;
    }

    // The first bracketed code that is a known marker, or an upper-case code
    // that looks like one ("[PP]"); "[sic]" and "[a]" are words, not markers.
    std::optional<marker> find_marker(std::string_view body) const {
        re2::StringPiece rest(body.data(), body.size());
        re2::StringPiece whole;
        static const RE2 with_span(R"(((?i)[\[［]\s*([a-z]{1,3})\s*(?:/\s*([a-z]{2,3}))?\s*[\]］]))");
        std::string code, carrier;
        while (RE2::FindAndConsume(&rest, with_span, &whole, &code, &carrier)) {
            const auto upper = ascii_upper(code);
            if (!m_types.contains(upper) && upper != code) continue;
            const auto begin = static_cast<std::size_t>(whole.data() - body.data());
            return marker{upper, ascii_upper(carrier), begin, begin + whole.size()};
        }
        return std::nullopt;
    }

    struct evidence {
        bool authors = false, title = false, journal = false, year = false, volume_number = false, pages = false;
        bool place = false, publisher = false, publication_unclear = false, url = false, access_date = false;
        bool whole_serial = false;
        bool online_first = false;  // "刊名, 2024-05-09." in place of year, volume and pages
        bool doi_not_last = false;  // a DOI with the link or access date after it
    };

    evidence read_entry(std::string_view body, const marker& m) const {
        evidence ev;
        const auto head = trim(body.substr(0, m.begin));
        std::string tail(body.substr(m.end));
        ev.url = RE2::PartialMatch(tail, url_pattern());
        ev.access_date = RE2::PartialMatch(tail, access_date_pattern());
        RE2::GlobalReplace(&tail, access_date_pattern(), "");
        RE2::GlobalReplace(&tail, url_pattern(), "");
        static const RE2 leading(R"(^[\s.．。,，]+)");
        RE2::Replace(&tail, leading, "");
        tail = trim(tail);

        ev.title = !head.empty();
        ev.authors = has_authors(head);
        ev.year = RE2::PartialMatch(tail, year_pattern()) || RE2::PartialMatch(head, year_after_authors());
        ev.journal = !tail.empty() && !std::isdigit(static_cast<unsigned char>(tail[0])) && tail[0] != '(';
        ev.volume_number = RE2::PartialMatch(tail, number_in_parentheses()) ||
                           RE2::PartialMatch(tail, volume_after_year()) ||
                           RE2::PartialMatch(tail, volume_after_journal()) || RE2::PartialMatch(tail, volume_word()) ||
                           RE2::PartialMatch(tail, volume_in_words());
        ev.pages = RE2::PartialMatch(tail, pages_pattern());
        read_publication(tail, ev);
        ev.online_first = m.type == "J" && (RE2::FullMatch(tail, online_first_shape()) ||
                                            (!m.carrier.empty() && RE2::FullMatch(tail, year_only_journal_shape())));
        const auto doi_end = doi_end_in(body);
        if (doi_end) {
            static const RE2 anything(R"([^\s.．。,，;；])");
            ev.doi_not_last = RE2::PartialMatch(body.substr(*doi_end), anything);
        }
        if (old_print(tail)) {
            ev.place = ev.publisher = ev.year = true;
            ev.publication_unclear = false;
        }
        // A serial as a whole has its title in the title's place, and no volume or pages of one article.
        if (m.type == "J" && RE2::PartialMatch(tail, serial_run()) && ev.place && ev.publisher)
            ev.whole_serial = ev.journal = ev.volume_number = ev.pages = true;
        return ev;
    }

    static bool has_authors(const std::string& head) {
        if (head.empty()) return false;
        if (RE2::PartialMatch(head, author_separator())) return true;
        // Without a separator a comma or a space may still set the authors
        // apart ("张三，李四，题名"); only a bare title is surely authorless.
        static const RE2 comma(R"([,，])");
        static const RE2 space(R"([\s　])");
        if (RE2::PartialMatch(head, comma)) return true;
        return is_ascii(head) ? false : RE2::PartialMatch(head, space);
    }

    // Place and publisher: "北京: 商务印书馆" has both; one name alone before
    // the year is told apart by the pack's word lists, else left unclear.
    void read_publication(const std::string& whole_tail, evidence& ev) const {
        const auto lower = ascii_lower(whole_tail);
        const auto has_any = [&](const std::vector<std::string>& words) {
            return std::any_of(words.begin(), words.end(),
                               [&](const std::string& w) { return lower.find(ascii_lower(w)) != std::string::npos; });
        };
        if (has_any(m_place_placeholders) || has_any(m_publisher_placeholders)) {
            ev.place = ev.publisher = true;  // "[出版地不详]" is the item written as unknown, not left out
            return;
        }
        // In a part of a larger work ("题名[M]// 编者. 书名：副题. 北京: 出版者, 2011"), the
        // container's title may hold a colon: place and publisher are read from the dated item only.
        const auto tail = whole_tail.find("//") == std::string::npos ? whole_tail : dated_item(whole_tail);
        if (RE2::PartialMatch(tail, place_and_publisher())) {
            ev.place = ev.publisher = true;
            return;
        }
        if (RE2::PartialMatch(tail, place_then_year())) {
            ev.place = true;
            return;
        }
        std::string name;
        if (!RE2::PartialMatch(tail, words_before_year(), &name)) name = words_before_first_year(tail);
        if (name.empty()) name = last_words(tail);
        name = trim(name);
        if (name.empty()) return;
        if (names_publisher(name))
            ev.publisher = true;
        else if (names_place(name))
            ev.place = true;
        else
            ev.publication_unclear = true;
    }

    static std::string dated_item(const std::string& tail) {
        static const RE2 year(R"((?:1[5-9]|20)\d\d)");
        const auto segs = segments_of(tail);
        for (auto it = segs.rbegin(); it != segs.rend(); ++it) {
            const auto text = std::string_view(tail).substr(it->begin, it->end - it->begin);
            if (RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), year))
                return std::string(tail.substr(it->begin));
        }
        return tail;
    }

    // The item before the year when it holds commas or abbreviations:
    // "Rowman & Littlefield Publishing Group, Inc., 2011" names a publisher.
    static std::string words_before_first_year(std::string_view tail) {
        static const RE2 year(R"(((?:1[5-9]|20)\d\d))");
        static const RE2 stop(R"(((?:[.．。](?:\s|$)|[:：]|//)))");
        static const RE2 digit(R"(\d)");
        re2::StringPiece input(tail.data(), tail.size()), hit;
        if (!RE2::PartialMatch(input, year, &hit)) return {};
        const auto before = tail.substr(0, static_cast<std::size_t>(hit.data() - tail.data()));
        re2::StringPiece rest(before.data(), before.size()), m;
        std::size_t from = 0;
        while (RE2::FindAndConsume(&rest, stop, &m))
            from = static_cast<std::size_t>(m.data() - before.data()) + m.size();
        auto name = trim(before.substr(from));
        while (!name.empty() && (name.back() == ',' || name.ends_with("，")))
            name = trim(name.substr(0, name.size() - (name.back() == ',' ? 1 : 3)));
        return RE2::PartialMatch(name, digit) ? std::string() : name;
    }

    // "光绪三年苏州文学山房活字本": an old print's edition statement holds its
    // year (by era), place and printer in one.
    bool old_print(std::string_view tail) const {
        for (const auto& seg : segments_of(tail)) {
            const auto text = trim(tail.substr(seg.begin, seg.end - seg.begin));
            const bool printed =
                std::any_of(m_old_print_words.begin(), m_old_print_words.end(),
                            [&](const std::string& w) { return text.ends_with(w) && text.size() > w.size() + 6; });
            if (!printed) continue;
            for (const auto& era : m_era_names) {
                const auto at = text.find(era);
                if (at != std::string::npos && text.find("年", at) != std::string::npos) return true;
            }
        }
        return false;
    }

    // The last segment of the text when it holds no digits (an author–year
    // book ends with its publisher: "…[M]. 北京: 商务印书馆.").
    static std::string last_words(std::string_view tail) {
        const auto segs = segments_of(tail);
        if (segs.empty()) return {};
        const auto text = trim(tail.substr(segs.back().begin, segs.back().end - segs.back().begin));
        static const RE2 digit(R"(\d)");
        return RE2::PartialMatch(text, digit) ? std::string() : text;
    }

    bool names_publisher(const std::string& name) const {
        const auto lower = ascii_lower(name);
        for (const auto& w : m_publisher_words) {
            for (auto at = lower.find(w); at != std::string::npos; at = lower.find(w, at + 1)) {
                if (!is_ascii(w)) return true;
                // English words count whole: "inc" is no publisher in "Lincoln".
                const bool open = at == 0 || !std::isalpha(static_cast<unsigned char>(lower[at - 1]));
                const auto end = at + w.size();
                const bool closed = end == lower.size() || !std::isalpha(static_cast<unsigned char>(lower[end]));
                if (open && closed) return true;
            }
        }
        return false;
    }

    bool names_place(const std::string& name) const {
        if (m_places.contains(ascii_lower(name))) return true;
        // Chinese cities are two or three characters; publishers are longer and carry a suffix.
        const auto cps = decode_utf8(name);
        return cps.size() <= 3 && std::all_of(cps.begin(), cps.end(), is_han);
    }

    static bool present(const evidence& ev, item it) {
        switch (it) {
            case item::authors:
                return ev.authors;
            case item::title:
                return ev.title;
            case item::journal:
                return ev.journal;
            case item::year:
                return ev.year;
            case item::volume_number:
                return ev.volume_number;
            case item::pages:
                return ev.pages;
            case item::place:
                return ev.place || ev.publication_unclear;
            case item::publisher:
                return ev.publisher || ev.publication_unclear;
            case item::url:
                return ev.url;
            case item::access_date:
                return ev.access_date;
            default:
                return true;
        }
    }

    std::string name_of(item it, const doc_type* type) const {
        if (type) {
            const auto own = type->names.find(it);
            if (own != type->names.end()) return own->second;
        }
        return m_item_names.at(it);
    }

    std::vector<item> missing_items(const evidence& ev, const doc_type& type, const std::string& code, bool network,
                                    bool analytic, const edition& ed) const {
        const auto& wanted = network && type.online_items ? *type.online_items : type.print_items;
        const auto optional = ed.analytic_optional.find(code);
        std::vector<item> missing;
        for (const auto it : wanted) {
            // An online resource without a place of publication may leave it out.
            if (network && it == item::place) continue;
            if (analytic && optional != ed.analytic_optional.end() && optional->second.contains(it)) continue;
            if (!present(ev, it)) missing.push_back(it);
        }
        if (network)
            for (const auto it : ed.network_items) {
                if (it == item::access_date && ed.access_date_types && !ed.access_date_types->contains(code)) continue;
                if (!present(ev, it)) missing.push_back(it);
            }
        if (network && ed.access_date_types && ed.access_date_types->contains(code) && !ev.access_date &&
            std::find(missing.begin(), missing.end(), item::access_date) == missing.end())
            missing.push_back(item::access_date);
        // One name alone before the year: one of the two is missing, but which is unclear.
        const bool wants_both = std::count(wanted.begin(), wanted.end(), item::place) &&
                                std::count(wanted.begin(), wanted.end(), item::publisher);
        const bool relaxed =
            analytic && optional != ed.analytic_optional.end() && optional->second.contains(item::place);
        if (ev.publication_unclear && wants_both && !relaxed && !network) {
            const auto at = std::find(wanted.begin(), wanted.end(), item::place) - wanted.begin();
            auto pos = missing.begin();
            while (pos != missing.end() && std::find(wanted.begin(), wanted.end(), *pos) - wanted.begin() < at) ++pos;
            missing.insert(pos, item::place_or_publisher);
        }
        return missing;
    }

    void check_entry(const document& doc, std::size_t k, const edition& ed, rule_output& out) const {
        const auto& entry = doc.references[k];
        const auto quote = trim(doc.paragraphs[entry.paragraph].text);
        const auto number = std::to_string(entry.number > 0 ? entry.number : static_cast<int>(k + 1));
        const auto m = find_marker(entry.body);
        if (!m) return check_unmarked(entry, quote, number, ed, out);

        const auto type_it = m_types.find(m->type);
        const bool known = ed.types.contains(m->type) && (m->carrier.empty() || ed.carriers.contains(m->carrier));
        if (!known) {
            const auto code = m->carrier.empty() ? m->type : m->type + "/" + m->carrier;
            if (!ed.types_complete) {
                out.dropped.push_back({&m_rule, entry.paragraph, quote,
                                       "[" + code + "] 不在本包收录的 " + ed.name +
                                           " 文献类型标识中，该版可能新设了这一标识，未核验这条"});
                return;
            }
            report(entry.paragraph, quote, number, {item::valid_type_marker}, nullptr, ed,
                   fill(m_unknown_marker_note, {{"code", code}, {"edition", ed.name}}), std::nullopt, out,
                   "typeMarker");
            return;
        }
        const auto& type = type_it->second;
        const bool network = type.network || ed.network_carriers.contains(m->carrier);
        auto ev = read_entry(entry.body, *m);
        // A numbered list may leave out an unknown author and begin with the title.
        if (entry.number > 0) ev.authors = true;
        if (network && ev.online_first) ev.volume_number = ev.pages = ev.year = true;
        const auto clause_key = ev.whole_serial ? std::string("wholeSerial") : m->type;
        if (ev.doi_not_last) report_misplaced(entry.paragraph, quote, number, item::doi, ed, out);
        if (!ev.place && ev.publisher && !network && ed.reminder_only.contains("placeOmitted") &&
            std::find(type.print_items.begin(), type.print_items.end(), item::place) != type.print_items.end()) {
            // The edition's own examples print a publisher without a place; whether it may be left out is unsettled.
            remind(entry.paragraph, quote, "参考文献 [" + number + "] 没有著录" + name_of(item::place, &type),
                   fill(m_place_omitted_note, {{"edition", ed.name}}) + print_access_date_note(ev, network, ed), out);
            ev.place = true;
        }
        const bool analytic = entry.body.compare(m->end, 2, "//") == 0;
        const auto missing = missing_items(ev, type, m->type, network, analytic, ed);
        if (missing.empty()) return;
        const auto note = print_access_date_note(ev, network, ed);
        report(entry.paragraph, quote, number, missing, &type, ed, note, std::nullopt, out, clause_key);
    }

    std::string print_access_date_note(const evidence& ev, bool network, const edition& ed) const {
        return !network && ev.access_date && ed.print_access_date_omitted
                   ? fill(m_print_access_date_note, {{"edition", ed.name}})
                   : std::string();
    }

    std::string clause_text(const edition& ed, const std::string& key) const {
        const auto it = ed.clauses.find(key);
        if (it == ed.clauses.end()) return {};
        // "附录 B" names an appendix, "4.1" a clause.
        return "（" + ed.name + (it->second.starts_with("附录") ? " " + it->second : " 第 " + it->second + " 条") +
               "）";
    }

    void report_misplaced(std::size_t paragraph, const std::string& quote, const std::string& number, item it,
                          const edition& ed, rule_output& out) const {
        out.findings.push_back({
            .rule = &m_misplaced,
            .paragraph = paragraph,
            .quote = quote,
            .title = fill(m_misplaced.title,
                          {{"number", number}, {"item", name_of(it, nullptr)}, {"clause", clause_text(ed, "doi")}}),
            .advice = fill(m_misplaced.advice, {{"note", fill(m_doi_note, {{"edition", ed.name}})}}),
        });
    }

    void remind(std::size_t paragraph, const std::string& quote, const std::string& text, const std::string& note,
                rule_output& out) const {
        out.findings.push_back({
            .rule = &m_reminder,
            .paragraph = paragraph,
            .quote = quote,
            .title = fill(m_reminder.title, {{"text", text}}),
            .advice = fill(m_reminder.advice, {{"note", note}}),
        });
    }

    // Without a marker the type is unknown, so only the marker is asked for.
    // An entry without a year, a link or a marker is no reference the rule can read.
    void check_unmarked(const reference_entry& entry, const std::string& quote, const std::string& number,
                        const edition& ed, rule_output& out) const {
        if (!RE2::PartialMatch(entry.body, year_pattern()) && !RE2::PartialMatch(entry.body, url_pattern())) {
            out.dropped.push_back({&m_rule, entry.paragraph, quote,
                                   "看不出著录结构（没有文献类型标识、出版年或网址），无法按 " + ed.name + " 核验"});
            return;
        }
        const auto rewrite = journal_marker_rewrite(entry.body, quote);
        const auto* type = rewrite ? &m_types.at("J") : nullptr;
        report(entry.paragraph, quote, number, {item::type_marker}, type, ed, {}, rewrite, out, "typeMarker");
    }

    // "作者. 题名. 刊名, 2020, 3(2): 1-9." can only be a journal article: [J]
    // goes after the title. Any other shape gets no rewrite.
    static std::optional<std::string> journal_marker_rewrite(const std::string& body, const std::string& quote) {
        const auto segs = segments_of(body);
        if (segs.size() != 3 || !quote.ends_with(body)) return std::nullopt;
        const auto last = std::string_view(body).substr(segs[2].begin);
        if (!RE2::FullMatch(re2::StringPiece(last.data(), last.size()), journal_tail_shape())) return std::nullopt;
        auto title_end = segs[1].end;
        while (title_end > segs[1].begin && body[title_end - 1] == ' ') --title_end;
        const auto at = quote.size() - body.size() + title_end;
        return quote.substr(0, at) + "[J]" + quote.substr(at);
    }

    void report(std::size_t paragraph, const std::string& quote, const std::string& number,
                const std::vector<item>& missing, const doc_type* type, const edition& ed, const std::string& note,
                std::optional<std::string> rewrite, rule_output& out, const std::string& clause_key) const {
        std::string names;
        for (const auto it : missing) names += (names.empty() ? "" : "、") + name_of(it, type);
        out.findings.push_back({
            .rule = &m_rule,
            .paragraph = paragraph,
            .quote = quote,
            .title = fill(m_rule.title, {{"number", number}, {"missing", names + clause_text(ed, clause_key)}}),
            .advice =
                fill(m_rule.advice,
                     {{"type", type ? type->name : ""}, {"edition", ed.name}, {"missing", names}, {"note", note}}),
            .rewrite = std::move(rewrite),
        });
    }

    const rule_info& m_rule;
    const rule_info& m_misplaced;
    const rule_info& m_reminder;
    std::map<item, std::string> m_item_names;
    std::map<std::string, doc_type, std::less<>> m_types;
    std::vector<edition> m_editions;  // oldest first
    std::vector<std::string> m_place_placeholders, m_publisher_placeholders;
    std::vector<std::string> m_publisher_words;  // publishers and degree-granting institutions, lower-cased
    std::set<std::string, std::less<>> m_places;
    std::string m_not_checked, m_unknown_edition, m_superseded;
    std::string m_unknown_marker_note, m_print_access_date_note;
    std::string m_doi_note, m_place_omitted_note, m_punctuation_note;
    std::vector<std::string> m_old_print_words, m_era_names;
};

}  // namespace

std::unique_ptr<rule_family> make_reference_entries(const rule_pack& pack) {
    return std::make_unique<reference_entries>(pack);
}

}  // namespace review
