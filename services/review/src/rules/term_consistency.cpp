// One term written two ways in the same paper (算法推荐 / 推荐算法, 其他 / 其它).
// The variant groups come from the pack: common ones in lexicon/terms.json and
// the discipline's own in disciplines/<slug>.json. The form the paper uses
// most is taken as the author's choice; every other form used is reported once,
// at its first sentence. Words inside quotation marks or 《》 are another
// author's wording or a work's title, so they are not counted.
#include <re2/re2.h>

#include <algorithm>
#include <map>
#include <unordered_map>

#include "../pack_data.hpp"
#include "../word_set.hpp"

namespace review {

namespace {

using json = nlohmann::json;

constexpr std::size_t not_a_term = static_cast<std::size_t>(-1);

struct variant_group {
    std::vector<std::string> forms;     // preferred form first: it wins a tie
    std::vector<std::string> not_term;  // strings that contain a form without being the term
    std::string file;                   // where the group is written, for the pack's author
};

std::vector<std::string> strings_of(const json& list, const std::string& where) {
    if (!list.is_array()) throw pack_error(where + " 应为字符串数组");
    std::vector<std::string> out;
    for (const auto& item : list) {
        if (!item.is_string() || item.get<std::string>().empty()) throw pack_error(where + " 含有空项或非字符串");
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::vector<variant_group> read_groups(const json& list, const std::string& file) {
    if (!list.is_array()) throw pack_error(file + " 的术语组应为数组");
    std::vector<variant_group> groups;
    for (const auto& g : list) {
        if (!g.is_object() || !g.contains("forms")) throw pack_error(file + " 的术语组缺少 forms");
        variant_group group{strings_of(g["forms"], file + " 的 forms"), {}, file};
        if (group.forms.size() < 2) throw pack_error(file + " 的术语组「" + group.forms.front() + "」至少要有两种写法");
        if (g.contains("notTerm")) group.not_term = strings_of(g["notTerm"], file + " 的 notTerm");
        for (const auto& phrase : group.not_term) {
            const bool covers = std::any_of(group.forms.begin(), group.forms.end(), [&](const auto& form) {
                return phrase != form && phrase.find(form) != std::string::npos;
            });
            if (!covers) throw pack_error(file + " 的 notTerm「" + phrase + "」不含本组的任何写法，排除不了什么");
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

/// The groups one discipline checks, with one leftmost-longest alternation of
/// every form and every not-a-term string, so a single pass over a paragraph
/// finds all of them without overlaps.
class term_scanner {
public:
    struct slot {
        std::size_t group = not_a_term;
        std::size_t form = 0;
    };

    term_scanner(std::vector<variant_group> groups, const std::string& files) : m_groups(std::move(groups)) {
        std::vector<std::string> texts;
        for (std::size_t g = 0; g < m_groups.size(); ++g) {
            for (std::size_t f = 0; f < m_groups[g].forms.size(); ++f) {
                texts.push_back(m_groups[g].forms[f]);
                m_slots.push_back({g, f});
            }
            for (const auto& phrase : m_groups[g].not_term) {
                texts.push_back(phrase);
                m_slots.push_back({});
            }
        }
        reject_nested_forms();
        m_words = word_set(texts, files);
    }

    const std::vector<variant_group>& groups() const { return m_groups; }

    /// Calls `visit(slot, begin, end)` for each form found in `text`, in order.
    template <typename Visit>
    void scan(std::string_view text, Visit&& visit) const {
        m_words.scan(text, [&](std::size_t k, std::size_t begin, std::size_t end) {
            if (m_slots[k].group != not_a_term) visit(m_slots[k], begin, end);
        });
    }

private:
    // A form inside another form would be counted for both or silently lost
    // to the longer one; neither is what the pack's author meant. The message
    // names the file of each form, so the author knows which one to change.
    void reject_nested_forms() const {
        for (const auto& a : m_groups)
            for (const auto& b : m_groups)
                for (const auto& outer : a.forms)
                    for (const auto& inner : b.forms) {
                        if (&outer == &inner || outer.find(inner) == std::string::npos) continue;
                        if (outer == inner && a.file == b.file)
                            throw pack_error(a.file + " 中「" + outer + "」写了两次，计数会重复");
                        if (outer == inner)
                            throw pack_error(b.file + " 与 " + a.file + " 都有写法「" + outer + "」，计数会重复");
                        if (a.file == b.file)
                            throw pack_error(a.file + " 中「" + outer + "」包含「" + inner + "」，计数会重复");
                        throw pack_error(a.file + " 的「" + outer + "」包含 " + b.file + " 的「" + inner +
                                         "」，计数会重复");
                    }
    }

    std::vector<variant_group> m_groups;
    std::vector<slot> m_slots;  // one per word of m_words, in its order
    word_set m_words;
};

/// Byte ranges of a paragraph enclosed in paired quotation marks or title
/// marks. An opening mark never closed is ignored, so one stray “ does not
/// hide the rest of the paragraph.
std::vector<std::pair<std::size_t, std::size_t>> quoted_spans(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> pairs[] = {
        {"“", "”"}, {"‘", "’"}, {"「", "」"}, {"『", "』"}, {"《", "》"}};
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::vector<std::pair<int, std::size_t>> open;  // kind (-1: straight quote), position
    for (std::size_t pos = 0; pos < text.size();) {
        // Every mark but the straight quote is a three-byte sequence led by 0xE2 or 0xE3.
        const auto lead = static_cast<unsigned char>(text[pos]);
        if (lead != '"' && lead != 0xE2 && lead != 0xE3) {
            ++pos;
            continue;
        }
        if (text[pos] == '"') {
            if (!open.empty() && open.back().first == -1) {
                spans.emplace_back(open.back().second, pos + 1);
                open.pop_back();
            } else {
                open.emplace_back(-1, pos);
            }
            ++pos;
            continue;
        }
        bool matched = false;
        for (int k = 0; k < static_cast<int>(std::size(pairs)) && !matched; ++k) {
            const auto& [opening, closing] = pairs[k];
            if (text.substr(pos, opening.size()) == opening) {
                open.emplace_back(k, pos);
                pos += opening.size();
                matched = true;
            } else if (text.substr(pos, closing.size()) == closing) {
                pos += closing.size();
                matched = true;
                const auto it = std::find_if(open.rbegin(), open.rend(), [&](const auto& o) { return o.first == k; });
                if (it == open.rend()) continue;
                spans.emplace_back(it->second, pos);
                open.erase(std::next(it).base(), open.end());
            }
        }
        if (!matched) ++pos;
    }
    return spans;
}

bool inside(const std::vector<std::pair<std::size_t, std::size_t>>& spans, std::size_t begin) {
    return std::any_of(spans.begin(), spans.end(), [&](const auto& s) { return s.first <= begin && begin < s.second; });
}

struct occurrence {
    std::size_t paragraph = 0;
    std::size_t begin = 0, end = 0;  // bytes in the paragraph's text
    bool quoted = false;
};

/// Where each form of each group occurs in the body, in reading order.
using occurrence_table = std::vector<std::vector<std::vector<occurrence>>>;  // [group][form]

const sentence* sentence_at(const document& doc, std::size_t p, std::size_t begin) {
    for (const auto& s : doc.sentences[p])
        if (s.offset <= begin && begin < s.offset + s.text.size()) return &s;
    return nullptr;
}

class term_consistency final : public rule_family {
public:
    explicit term_consistency(const rule_pack& pack) : m_rule(pack.rule("term-variant")) {
        const std::string common_path = "lexicon/terms.json";
        const auto& common_json = pack.file(common_path);
        const std::string common_file = pack.where(common_path);
        if (!common_json.contains("groups")) throw pack_error(common_file + " 缺少 groups");
        const auto common = read_groups(common_json["groups"], common_file);
        m_common = std::make_unique<term_scanner>(common, common_file);
        for (const auto& [path, content] : pack.files) {
            if (!path.starts_with("disciplines/")) continue;
            const std::string file = pack.where(path);
            const auto name = optional_text(content, "discipline");
            if (name.empty()) throw pack_error(file + " 缺少 discipline");
            auto groups = common;
            if (content.contains("termGroups")) {
                auto own = read_groups(content["termGroups"], file);
                groups.insert(groups.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
            }
            auto scanner = std::make_unique<term_scanner>(std::move(groups), common_file + " 与 " + file);
            if (!m_by_discipline.emplace(name, std::move(scanner)).second)
                throw pack_error(file + " 的学科「" + name + "」已由另一个文件定义");
        }
    }

    rule_output check(const document& doc, const review_context& ctx) const override {
        const auto it = m_by_discipline.find(ctx.discipline);
        const term_scanner& scanner = it == m_by_discipline.end() ? *m_common : *it->second;
        const auto table = occurrences(doc, scanner);
        rule_output out;
        for (std::size_t g = 0; g < table.size(); ++g) report_group(doc, scanner.groups()[g], table[g], out);
        return out;
    }

private:
    static occurrence_table occurrences(const document& doc, const term_scanner& scanner) {
        occurrence_table table(scanner.groups().size());
        for (std::size_t g = 0; g < table.size(); ++g) table[g].resize(scanner.groups()[g].forms.size());
        for (std::size_t p = 0; p < doc.body_end; ++p) {
            const std::string& text = doc.paragraphs[p].text;
            std::vector<std::pair<std::size_t, std::size_t>> spans;
            bool spans_known = false;
            scanner.scan(text, [&](const term_scanner::slot& s, std::size_t begin, std::size_t end) {
                if (!spans_known) {
                    spans = quoted_spans(text);
                    spans_known = true;
                }
                table[s.group][s.form].push_back({p, begin, end, inside(spans, begin)});
            });
        }
        return table;
    }

    static std::size_t own_count(const std::vector<occurrence>& found) {
        return static_cast<std::size_t>(
            std::count_if(found.begin(), found.end(), [](const auto& o) { return !o.quoted; }));
    }

    void report_group(const document& doc, const variant_group& group,
                      const std::vector<std::vector<occurrence>>& found, rule_output& out) const {
        std::size_t majority = 0;
        for (std::size_t f = 1; f < found.size(); ++f)
            if (own_count(found[f]) > own_count(found[majority])) majority = f;
        const auto majority_count = own_count(found[majority]);
        if (majority_count == 0) return;  // the author never uses the term in their own words
        for (std::size_t f = 0; f < found.size(); ++f) {
            if (f == majority || found[f].empty()) continue;
            const auto count = own_count(found[f]);
            if (count == 0) {
                drop_quoted_form(doc, group.forms[f], found[f].front(), out);
                continue;
            }
            const auto first = *std::find_if(found[f].begin(), found[f].end(), [](const auto& o) { return !o.quoted; });
            const sentence* s = sentence_at(doc, first.paragraph, first.begin);
            if (!s) continue;
            const auto& minority = group.forms[f];
            const auto& preferred = group.forms[majority];
            out.findings.push_back({
                .rule = &m_rule,
                .paragraph = first.paragraph,
                .quote = trim(s->text),
                .title = fill(m_rule.title, {{"minority", minority}, {"majority", preferred}}),
                .advice = fill(m_rule.advice, {{"minority", minority},
                                               {"majority", preferred},
                                               {"minorityCount", std::to_string(count)},
                                               {"majorityCount", std::to_string(majority_count)}}),
                .rewrite = rewrite_sentence(*s, first.paragraph, found[f], preferred),
            });
        }
    }

    void drop_quoted_form(const document& doc, const std::string& form, const occurrence& first,
                          rule_output& out) const {
        const sentence* s = sentence_at(doc, first.paragraph, first.begin);
        out.dropped.push_back({
            .rule = &m_rule,
            .paragraph = first.paragraph,
            .quote = s ? trim(s->text) : form,
            .reason = "「" + form + "」只出现在引号或书名号内，是他人原话或文献标题，不算作者自己的用词",
        });
    }

    // The sentence with each of the author's own uses of the form replaced;
    // quoted uses stay as the quoted author wrote them.
    static std::string rewrite_sentence(const sentence& s, std::size_t p, const std::vector<occurrence>& uses,
                                        const std::string& preferred) {
        std::string out;
        std::size_t pos = 0;
        for (const auto& o : uses) {
            if (o.paragraph != p || o.quoted || o.begin < s.offset || o.end > s.offset + s.text.size()) continue;
            out.append(s.text, pos, o.begin - s.offset - pos);
            out += preferred;
            pos = o.end - s.offset;
        }
        out.append(s.text, pos);
        return trim(out);
    }

    const rule_info& m_rule;
    std::unique_ptr<term_scanner> m_common;
    std::map<std::string, std::unique_ptr<term_scanner>, std::less<>> m_by_discipline;
};

}  // namespace

std::unique_ptr<rule_family> make_term_consistency(const rule_pack& pack) {
    return std::make_unique<term_consistency>(pack);
}

}  // namespace review
