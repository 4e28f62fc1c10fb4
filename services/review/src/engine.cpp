#include "engine.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "structure_summary.hpp"

namespace review {

namespace {

/// The packs a review used, so its result says which versions produced it.
// The packs a review read. Of the school format packs only the chosen one is read; the others are
// installed beside it but named nowhere in the result.
nlohmann::json components_json(const std::vector<pack_ref>& components, const std::string& format_pack) {
    auto out = nlohmann::json::array();
    for (const auto& c : components)
        if (c.kind != "format" || c.id == format_pack)
            out.push_back({{"id", c.id}, {"version", c.version}, {"kind", c.kind}});
    return out;
}

using json = nlohmann::json;

// Said of a finding whose rule the baseline weighs at nothing: it is there to be read, not scored.
constexpr std::string_view reminder_note = "（本条只作提醒，不扣分。）";

// What no rule of this review reads, said once in every result.
constexpr std::string_view scope_statement =
    "本评审只检查写作与引用规范（句子、术语、标点、标题、图表、摘要写法、参考文献著录与引用），"
    "评分是规范性评分，不评价研究内容本身：选题、论证、方法与结论的学术质量须由导师和同行判断。";

severity effective(const finding& f) { return f.sev.value_or(f.rule->sev); }

// Rounds to a multiple of 1/per_unit; dividing (not multiplying by a step such as 0.1)
// gives the double nearest the decimal, so 91.1 is written as 91.1.
double round_to(double value, double per_unit) { return std::round(value * per_unit) / per_unit; }

json issue_json(const finding& f, const std::string& id, const document& doc, bool reminder) {
    const auto& para = doc.paragraphs[f.paragraph];
    json issue = {
        {"id", id},
        {"severity", severity_name(effective(f))},
        {"title", f.title},
        {"location", {{"chapter", para.chapter}, {"paragraph", para.i}, {"quote", f.quote}}},
        {"evidence", {{"clause", f.clause.value_or(f.rule->clause)}, {"rule", f.rule->id}}},
        {"suggestion",
         {{"advice", reminder ? f.advice + std::string(reminder_note) : f.advice},
          {"rewrite", f.rewrite ? json(*f.rewrite) : json(nullptr)}}},
        {"report", f.rule->report},
        {"dimension", f.rule->dimension},
    };
    if (reminder) issue["reminder"] = true;
    if (!f.rule->group.empty()) issue["group"] = f.rule->group;
    if (f.count) issue["count"] = *f.count;
    return issue;
}

}  // namespace

const std::vector<std::string>& dimension_order() {
    static const std::vector<std::string> names = {"选题价值", "文献综述", "理论框架", "研究方法",
                                                   "数据分析", "写作规范", "创新贡献"};
    return names;
}

namespace {

bool any_paragraph(const document& doc, const RE2& re, bool body_only) {
    for (std::size_t p = 0; p < doc.paragraphs.size(); ++p)
        if ((!body_only || doc.is_body_text(p)) && RE2::PartialMatch(doc.paragraphs[p].text, re)) return true;
    return false;
}

// Any heading or sentence that says how the study was done will do: a history
// paper states its method in a line, not a section.
bool states_method(const document& doc) {
    static const RE2 method(
        R"(方法|研究设计|数据来源|样本|问卷|访谈|实验|调查|回归|模型|案例|史料|考证|文献|比较|分析了|采用|运用|利用|基于|以[^，。]{1,20}为(?:例|对象|视角|中心))");
    return any_paragraph(doc, method, false);
}

// A caption ("图 3-1 …", "表2 …") or a sentence pointing at a figure or table.
bool has_figures_or_tables(const document& doc) {
    static const RE2 caption_or_mention(R"((?:^\s*|[见如据由从])[图表]\s*[0-9０-９一二三四五六七八九十])");
    return any_paragraph(doc, caption_or_mention, false);
}

bool has_body_text(const document& doc) {
    for (std::size_t p = 0; p < doc.body_end; ++p)
        if (doc.is_body_text(p) && contains_han(decode_utf8(doc.paragraphs[p].text))) return true;
    return false;
}

}  // namespace

std::vector<check_tally> check_scopes(const rule_pack& pack, const document& doc, const baseline& base) {
    const bool abstract = !doc.abstract_paragraphs.empty();
    const bool references = doc.references_heading && !doc.references.empty();
    const bool body = has_body_text(doc);
    const bool headings = std::any_of(doc.heading_depth.begin(), doc.heading_depth.end(), [](int d) { return d > 0; });
    const bool figures = has_figures_or_tables(doc);
    const bool method = body && states_method(doc);
    std::vector<check_tally> out;
    for (const auto& [id, info] : pack.rules) {
        check_tally t{.rule = &info, .reminder = base.cap_for(id) <= 0};
        const std::string_view rid = id;
        if (rid.starts_with("abstract-")) {
            if (!abstract) t.unread = "文中没有中文摘要";
        } else if (rid.starts_with("reference-") || rid.starts_with("citation-")) {
            if (!references) t.unread = "文中没有参考文献表";
        } else if (rid.starts_with("caption-")) {
            if (!figures) t.unread = "文中没有图表及其题注";
        } else if (rid.starts_with("heading-")) {
            if (!headings) t.unread = "文中没有可识别的标题";
        } else if (rid.starts_with("causal-")) {
            if (!method) t.unread = "文中没有交代研究方法";
        } else if (!body) {
            t.unread = "文中没有正文";
        }
        out.push_back(std::move(t));
    }
    return out;
}

score_card score_findings(const std::vector<finding>& findings, const baseline& base, std::string_view target,
                          const std::vector<check_tally>& checks) {
    std::map<const rule_info*, double> taken_by_rule;
    std::map<const rule_info*, std::size_t> found;
    for (const auto& f : findings) {
        taken_by_rule[f.rule] += base.weight(effective(f));
        ++found[f.rule];
    }

    score_card card;
    double sum = 0;
    int assessed = 0;
    for (const auto& name : dimension_order()) {
        dimension_score dim{.name = name};
        double taken = 0;
        // The rules of a group (the format rules) share one cap, as if they were one rule.
        std::map<std::string, double, std::less<>> taken_by_group;
        bool any = false;
        for (auto t : checks) {
            if (t.rule->dimension != name) continue;
            t.findings = found.count(t.rule) ? found[t.rule] : 0;
            // A check with nothing to read found nothing it could count against the paper.
            if (t.assessed() && !t.reminder) {
                any = true;
                const double capped = std::min(taken_by_rule[t.rule], base.cap_for(t.rule->id));
                if (t.rule->group.empty())
                    taken += capped;
                else
                    taken_by_group[t.rule->group] += capped;
            }
            dim.checks.push_back(std::move(t));
        }
        for (const auto& [group, group_taken] : taken_by_group) taken += std::min(group_taken, base.cap_for(group));
        if (any) {
            dim.score = round_to(std::clamp(20 - taken, 0.0, 20.0), 2);
            sum += *dim.score;
            ++assessed;
        } else if (dim.checks.empty()) {
            dim.unassessed = "没有针对此维度的检查项";
        } else {
            // The reasons of its checks, once each: "文中没有中文摘要".
            std::vector<std::string> reasons;
            for (const auto& t : dim.checks) {
                const auto why = t.reminder ? std::string("其检查项只作提醒、不计分") : t.unread;
                if (std::find(reasons.begin(), reasons.end(), why) == reasons.end()) reasons.push_back(why);
            }
            for (const auto& r : reasons) dim.unassessed += (dim.unassessed.empty() ? "" : "，") + r;
        }
        card.dimensions.push_back(std::move(dim));
    }
    if (assessed == 0) return card;
    card.score = round_to(sum * 100 / (20.0 * assessed), 10);
    const auto& bands = base.bands_for(target);
    const auto hit =
        std::find_if(bands.begin(), bands.end(), [&](const band& b) { return *card.score >= b.min_score; });
    const auto& label = hit == bands.end() ? bands.back().label : hit->label;
    card.band_label = target.empty() ? label : label + "（" + std::string(target) + "）";
    return card;
}

json run_review(const review_input& input, const progress_fn& progress) {
    const auto& families = rule_families();
    const document& doc = *input.doc;
    std::vector<finding> findings;
    json dropped = json::array();
    json notices = input.notices;
    json rule_counts = json::array();
    std::map<const rule_info*, std::size_t> found;
    // Dimensions a rule could not check at all, with the reason (the citation system undecided).
    std::map<std::string, std::string, std::less<>> unassessed;
    json extra_meta = json::object();

    for (std::size_t k = 0; k < families.size(); ++k) {
        if (progress) progress(static_cast<int>(5 + 90 * k / families.size()), families[k].label);
        auto out = input.pack->families[k]->check(doc, input.ctx);
        for (auto& f : out.findings) {
            ++found[f.rule];
            findings.push_back(std::move(f));
        }
        for (const auto& d : out.dropped)
            dropped.push_back({{"rule", d.rule->id},
                               {"paragraph", doc.paragraphs[d.paragraph].i},
                               {"quote", d.quote},
                               {"reason", d.reason}});
        for (auto& n : out.notices) notices.push_back(std::move(n));
        for (auto& [name, why] : out.unassessed) unassessed.emplace(std::move(name), std::move(why));
        for (auto& [key, value] : out.meta) extra_meta[key] = std::move(value);
    }
    if (progress) progress(96, "计算评分");

    // Every finding counts towards the score; each rule lists its first few and
    // the rest follow in `moreIssues`, so all of them can be shown.
    auto scopes = check_scopes(input.pack->pack, doc, *input.base);
    // A rule that could not tell what to check (the citation system, say) takes its
    // whole dimension out of the score: the part it did check cannot speak for it.
    for (auto& t : scopes)
        if (const auto why = unassessed.find(t.rule->dimension); why != unassessed.end()) t.unread = why->second;
    // Format rules read the school's pack and the formatting the app sent; without either they checked nothing.
    for (auto& t : scopes) {
        if (t.rule->group.empty() || !t.unread.empty()) continue;
        if (input.ctx.format_pack.empty())
            t.unread = "未选择学校格式规范";
        else if (!doc.format)
            t.unread = "没有收到文档的格式";
    }
    const auto card = score_findings(findings, *input.base, input.ctx.target, scopes);
    std::map<const rule_info*, int> listed;
    std::vector<std::tuple<const finding*, std::string, bool>> kept;
    for (const auto& f : findings) {
        const int n = ++listed[f.rule];
        kept.emplace_back(&f, f.rule->id + "-" + std::to_string(n), n <= f.rule->max_findings);
    }
    std::stable_sort(kept.begin(), kept.end(), [&](const auto& a, const auto& b) {
        const auto& [fa, ida, la] = a;
        const auto& [fb, idb, lb] = b;
        if (effective(*fa) != effective(*fb)) return effective(*fa) < effective(*fb);
        return fa->paragraph < fb->paragraph;
    });
    json issues = json::array();
    json more_issues = json::array();
    for (const auto& [f, id, shown] : kept) {
        const bool reminder = input.base->cap_for(f->rule->id) <= 0;
        (shown ? issues : more_issues).push_back(issue_json(*f, id, doc, reminder));
    }
    for (const auto& [id, info] : input.pack->pack.rules) {
        const auto n = found.count(&info) ? found[&info] : 0;
        json counts = {{"id", id},
                       {"name", info.name},
                       {"severity", severity_name(info.sev)},
                       {"dimension", info.dimension},
                       {"report", info.report},
                       {"found", n},
                       {"listed", std::min<std::size_t>(n, info.max_findings)}};
        if (input.base->cap_for(id) <= 0) counts["reminder"] = true;
        rule_counts.push_back(std::move(counts));
    }

    json dimensions = json::array();
    for (const auto& d : card.dimensions) {
        json checks = json::array();
        for (const auto& t : d.checks) {
            json check = {
                {"rule", t.rule->id}, {"name", t.rule->name}, {"findings", t.findings}, {"assessed", t.assessed()}};
            if (!t.unread.empty()) check["note"] = t.unread;
            if (t.reminder) check["reminder"] = true;
            checks.push_back(std::move(check));
        }
        json dim = {{"name", d.name},
                    {"score", d.score ? json(*d.score) : json(nullptr)},
                    {"assessed", d.score.has_value()},
                    {"checks", std::move(checks)}};
        if (!d.score) {
            dim["note"] = d.unassessed;
            notices.push_back("「" + d.name + "」未评估：" + d.unassessed + "，不计入总分");
        }
        dimensions.push_back(std::move(dim));
    }
    if (!card.score) notices.push_back("文中没有任何检查项可以检查的内容，本次不给出评分");
    const auto& pack = input.pack->pack;
    json result = {
        {"score", card.score ? json(*card.score) : json(nullptr)},
        {"dimensions", std::move(dimensions)},
        {"issues", std::move(issues)},
        {"moreIssues", std::move(more_issues)},
        {"bandLabel", card.score ? json(card.band_label) : json(nullptr)},
        {"meta",
         {{"skillName", pack.name + " " + pack.id + " " + pack.version},
          {"assets", components_json(input.pack->components, input.ctx.format_pack)},
          {"pack", {{"id", pack.id}, {"version", pack.version}}},
          {"baseline", {{"id", input.base->id}, {"version", input.base->version}}},
          {"discipline", input.ctx.discipline},
          {"target", input.ctx.target},
          {"scope", scope_statement},
          {"rules", std::move(rule_counts)},
          {"notices", std::move(notices)},
          {"structure", structure_json(doc)}}},
        {"dropped", std::move(dropped)},
    };
    result["meta"]["structure"]["summary"] = structure_summary_json(doc);
    for (auto& [key, value] : extra_meta.items()) result["meta"][key] = std::move(value);
    return result;
}

}  // namespace review
