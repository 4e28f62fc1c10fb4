#include "engine.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace review {

namespace {

/// The packs a review used, so its result says which versions produced it.
nlohmann::json components_json(const std::vector<pack_ref>& components) {
    auto out = nlohmann::json::array();
    for (const auto& c : components) out.push_back({{"id", c.id}, {"version", c.version}, {"kind", c.kind}});
    return out;
}

using json = nlohmann::json;

severity effective(const finding& f) { return f.sev.value_or(f.rule->sev); }

// Rounds to a multiple of 1/per_unit; dividing (not multiplying by a step such as 0.1)
// gives the double nearest the decimal, so 91.1 is written as 91.1.
double round_to(double value, double per_unit) { return std::round(value * per_unit) / per_unit; }

json issue_json(const finding& f, const std::string& id, const document& doc) {
    const auto& para = doc.paragraphs[f.paragraph];
    json issue = {
        {"id", id},
        {"severity", severity_name(effective(f))},
        {"title", f.title},
        {"location", {{"chapter", para.chapter}, {"paragraph", para.i}, {"quote", f.quote}}},
        {"evidence", {{"clause", f.clause.value_or(f.rule->clause)}, {"rule", f.rule->id}}},
        {"suggestion", {{"advice", f.advice}, {"rewrite", f.rewrite ? json(*f.rewrite) : json(nullptr)}}},
        {"report", f.rule->report},
        {"dimension", f.rule->dimension},
    };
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

std::map<std::string, std::string, std::less<>> unassessed_dimensions(const document& doc) {
    std::map<std::string, std::string, std::less<>> out;
    if (doc.paragraphs.empty()) return out;
    if (doc.abstract_paragraphs.empty()) {
        out["选题价值"] = "文中没有中文摘要，无法评估";
        out["创新贡献"] = "文中没有中文摘要，无法评估";
    }
    if (!doc.references_heading || doc.references.empty()) out["文献综述"] = "文中没有参考文献表，无法评估";
    // Any heading or sentence that says how the study was done will do: a
    // history paper states its method in a line, not a section.
    static const RE2 method(
        R"(方法|研究设计|数据来源|样本|问卷|访谈|实验|调查|回归|模型|案例|史料|考证|文献|比较|分析了|采用|运用|利用|基于|以[^，。]{1,20}为(?:例|对象|视角|中心))");
    const bool states_method = std::any_of(doc.paragraphs.begin(), doc.paragraphs.end(),
                                           [&](const paragraph& p) { return RE2::PartialMatch(p.text, method); });
    if (!states_method) out["研究方法"] = "文中没有交代研究方法，无法评估";
    return out;
}

score_card score_findings(const std::vector<finding>& findings, const baseline& base, std::string_view target,
                          const std::map<std::string, std::string, std::less<>>& unassessed) {
    std::map<const rule_info*, double> taken_by_rule;
    for (const auto& f : findings) taken_by_rule[f.rule] += base.weight(effective(f));
    std::map<std::string, double, std::less<>> taken_by_dimension;
    // The rules of a group (the format rules) share one cap, as if they were one rule.
    std::map<std::pair<std::string, std::string>, double> taken_by_group;
    for (const auto& [rule, taken] : taken_by_rule) {
        const double capped = std::min(taken, base.cap_for(rule->id));
        if (rule->group.empty())
            taken_by_dimension[rule->dimension] += capped;
        else
            taken_by_group[{rule->dimension, rule->group}] += capped;
    }
    for (const auto& [key, taken] : taken_by_group)
        taken_by_dimension[key.first] += std::min(taken, base.cap_for(key.second));

    score_card card;
    double sum = 0;
    for (const auto& name : dimension_order()) {
        const auto it = taken_by_dimension.find(name);
        const double taken = it == taken_by_dimension.end() ? 0 : it->second;
        const auto why = unassessed.find(name);
        const double start = why == unassessed.end() ? 20 : 20 * base.unassessed_share;
        const double value = round_to(std::clamp(start - taken, 0.0, 20.0), 2);
        card.dimensions.push_back({name, value, why == unassessed.end() ? std::string() : why->second});
        sum += value;
    }
    card.score = round_to(sum * 100 / 140, 10);
    const auto& bands = base.bands_for(target);
    const auto hit = std::find_if(bands.begin(), bands.end(), [&](const band& b) { return card.score >= b.min_score; });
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
    }
    if (progress) progress(96, "计算评分");

    // Every finding counts towards the score; each rule lists its first few.
    const auto card = score_findings(findings, *input.base, input.ctx.target, unassessed_dimensions(doc));
    std::map<const rule_info*, int> listed;
    std::vector<std::pair<const finding*, std::string>> kept;
    for (const auto& f : findings) {
        const int n = ++listed[f.rule];
        if (n <= f.rule->max_findings) kept.emplace_back(&f, f.rule->id + "-" + std::to_string(n));
    }
    std::stable_sort(kept.begin(), kept.end(), [&](const auto& a, const auto& b) {
        if (effective(*a.first) != effective(*b.first)) return effective(*a.first) < effective(*b.first);
        return a.first->paragraph < b.first->paragraph;
    });
    json issues = json::array();
    for (const auto& [f, id] : kept) issues.push_back(issue_json(*f, id, doc));
    for (const auto& [id, info] : input.pack->pack.rules) {
        const auto n = found.count(&info) ? found[&info] : 0;
        rule_counts.push_back({{"id", id},
                               {"name", info.name},
                               {"severity", severity_name(info.sev)},
                               {"dimension", info.dimension},
                               {"report", info.report},
                               {"found", n},
                               {"listed", std::min<std::size_t>(n, info.max_findings)}});
    }

    json dimensions = json::array();
    for (const auto& d : card.dimensions) {
        json dim = {{"name", d.name}, {"score", d.score}};
        if (!d.unassessed.empty()) {
            dim["assessed"] = false;
            dim["note"] = d.unassessed;
            notices.push_back("「" + d.name + "」" + d.unassessed + "，按 " +
                              std::to_string(static_cast<int>(20 * input.base->unassessed_share)) + " 分计");
        }
        dimensions.push_back(std::move(dim));
    }
    const auto& pack = input.pack->pack;
    return {
        {"score", card.score},
        {"dimensions", std::move(dimensions)},
        {"issues", std::move(issues)},
        {"bandLabel", card.band_label},
        {"meta",
         {{"skillName", pack.name + " " + pack.id + " " + pack.version},
          {"assets", components_json(input.pack->components)},
          {"pack", {{"id", pack.id}, {"version", pack.version}}},
          {"baseline", {{"id", input.base->id}, {"version", input.base->version}}},
          {"discipline", input.ctx.discipline},
          {"target", input.ctx.target},
          {"rules", std::move(rule_counts)},
          {"notices", std::move(notices)},
          {"structure", structure_json(doc)}}},
        {"dropped", std::move(dropped)},
    };
}

}  // namespace review
