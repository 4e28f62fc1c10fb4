#include <gtest/gtest.h>

#include <set>

#include "test_support.hpp"

namespace review::testing {
namespace {

rule_info rule_on(std::string dimension, severity sev) {
    rule_info r;
    r.id = dimension + "-rule";
    r.dimension = std::move(dimension);
    r.sev = sev;
    return r;
}

baseline plain_baseline() {
    baseline b;
    b.weight_p0 = 4;
    b.weight_p1 = 2;
    b.weight_p2 = 0.5;
    b.rule_cap = 6;
    b.default_bands = {{85, "优秀"}, {60, "合格"}, {0, "待修改"}};
    b.bands_by_target["博士"] = {{96, "优秀"}, {80, "合格"}, {0, "待修改"}};
    return b;
}

double dimension(const score_card& card, std::string_view name) {
    for (const auto& d : card.dimensions)
        if (d.name == name) return d.score.value_or(-1);
    return -1;
}

// The rules each had something to read in the paper.
std::vector<check_tally> read_by(std::initializer_list<const rule_info*> rules) {
    std::vector<check_tally> out;
    for (const auto* r : rules) out.push_back({.rule = r});
    return out;
}

// One assessing check per dimension, so every dimension counts.
const std::vector<rule_info>& one_rule_per_dimension() {
    static const std::vector<rule_info> rules = [] {
        std::vector<rule_info> out;
        for (const auto& name : dimension_order()) out.push_back(rule_on(name, severity::p2));
        return out;
    }();
    return rules;
}

std::vector<check_tally> all_read(std::initializer_list<const rule_info*> more = {}) {
    std::vector<check_tally> out;
    for (const auto& r : one_rule_per_dimension()) out.push_back({.rule = &r});
    for (const auto* r : more) out.push_back({.rule = r});
    return out;
}

TEST(score_findings, no_findings_score_full_marks_in_the_fixed_dimension_order) {
    const auto card = score_findings({}, plain_baseline(), "硕士", all_read());
    ASSERT_EQ(card.dimensions.size(), 7u);
    EXPECT_EQ(card.dimensions.front().name, "选题价值");
    EXPECT_EQ(card.dimensions.back().name, "创新贡献");
    EXPECT_EQ(card.score, 100);
    EXPECT_EQ(card.band_label, "优秀（硕士）");
}

TEST(score_findings, weights_by_severity_and_caps_each_rule) {
    const auto method = rule_on("研究方法", severity::p0);
    const auto writing = rule_on("写作规范", severity::p2);
    const auto review = rule_on("文献综述", severity::p1);
    std::vector<finding> findings;
    findings.push_back({.rule = &method});                               // 4
    for (int k = 0; k < 3; ++k) findings.push_back({.rule = &writing});  // 3 × 0.5
    for (int k = 0; k < 5; ++k) findings.push_back({.rule = &review});   // 5 × 2 = 10, capped at 6
    const auto card = score_findings(findings, plain_baseline(), "硕士", all_read({&method, &writing, &review}));
    EXPECT_EQ(dimension(card, "研究方法"), 16);
    EXPECT_EQ(dimension(card, "写作规范"), 18.5);
    EXPECT_EQ(dimension(card, "文献综述"), 14);
    // (16 + 18.5 + 14 + 4 × 20) × 100 ÷ 140 = 91.79 → 91.8
    EXPECT_DOUBLE_EQ(card.score.value_or(-1), 91.8);
}

TEST(score_findings, caps_apply_per_rule_so_several_rules_can_empty_a_dimension) {
    std::vector<rule_info> rules;
    for (int k = 0; k < 4; ++k) rules.push_back(rule_on("数据分析", severity::p0));
    std::vector<finding> findings;
    for (const auto& r : rules)
        for (int k = 0; k < 3; ++k) findings.push_back({.rule = &r});
    std::vector<check_tally> checks;
    for (const auto& r : rules) checks.push_back({.rule = &r});
    EXPECT_EQ(dimension(score_findings(findings, plain_baseline(), "硕士", checks), "数据分析"), 0);
}

TEST(score_findings, a_finding_graded_apart_from_its_rule_weighs_by_its_own_severity) {
    const auto r = rule_on("理论框架", severity::p2);
    const auto card = score_findings({{.rule = &r, .sev = severity::p0}}, plain_baseline(), "硕士", read_by({&r}));
    EXPECT_EQ(dimension(card, "理论框架"), 16);
}

TEST(score_findings, the_band_follows_the_target_level) {
    const auto r = rule_on("研究方法", severity::p0);
    std::vector<finding> findings(2, finding{.rule = &r});  // 研究方法 20 − min(8, 6) = 14 → 95.7
    EXPECT_EQ(score_findings(findings, plain_baseline(), "硕士", all_read({&r})).band_label, "优秀（硕士）");
    EXPECT_EQ(score_findings(findings, plain_baseline(), "博士", all_read({&r})).band_label, "合格（博士）");
    EXPECT_EQ(score_findings(findings, plain_baseline(), "", all_read({&r})).band_label, "优秀");
}

TEST(run_review, writes_every_field_the_app_reads_and_quotes_the_paper) {
    const std::string long_sentence =
        "本研究通过对三所高校学生的问卷调查与深度访谈发现短视频平台的推荐机制在很大程度上改变了青年群体获取新闻的方式和"
        "频率以及他们对新闻来源可信度的判断标准并进一步影响了他们参与公共议题讨论的意愿与方式。";
    const auto doc = doc_of({"第一章 绪论", long_sentence});
    const auto& assets = shipped_assets();
    review_input input{&doc, assets.find_pack("review-xw", "2.5.0"), assets.find_baseline("t2-master", "1.0.0"),
                       default_context()};
    std::vector<std::string> phases;
    const auto result = run_review(input, [&](int, std::string_view phase) { phases.emplace_back(phase); });

    EXPECT_EQ(phases.size(), rule_families().size() + 1);
    for (const char* key : {"score", "dimensions", "issues", "bandLabel", "meta", "dropped"})
        EXPECT_TRUE(result.contains(key)) << key;
    EXPECT_EQ(result["dimensions"].size(), 7u);
    EXPECT_EQ(result["meta"]["skillName"], "学位论文与期刊规范评审包 review-xw 2.5.0");
    const auto& issues = result["issues"];
    const auto hit = std::find_if(issues.begin(), issues.end(),
                                  [](const auto& i) { return i["evidence"]["rule"] == "sentence-length"; });
    ASSERT_NE(hit, issues.end());
    const auto& issue = *hit;
    EXPECT_EQ(issue["id"], "sentence-length-1");
    EXPECT_EQ(issue["severity"], "P2");
    EXPECT_EQ(issue["report"], "polish");
    EXPECT_EQ(issue["location"]["quote"], long_sentence);
    EXPECT_EQ(issue["location"]["paragraph"], 1);
    EXPECT_EQ(issue["location"]["chapter"], "第一章 绪论");
    EXPECT_TRUE(issue["evidence"]["clause"].is_string());
    EXPECT_TRUE(issue["suggestion"]["advice"].is_string());
    EXPECT_TRUE(issue["suggestion"].contains("rewrite"));
}

TEST(run_review, names_of_the_school_format_packs_only_the_one_chosen) {
    const auto doc = doc_of({"第一章 绪论", "正文。"});
    const auto& assets = shipped_assets();
    const auto* pack = assets.find_pack("review-xw", "2.5.0");
    std::vector<std::string> shipped_formats;
    for (const auto& c : pack->components)
        if (c.kind == "format") shipped_formats.push_back(c.id);
    ASSERT_GE(shipped_formats.size(), 2u);
    for (const std::string& chosen : {std::string(), shipped_formats.front()}) {
        auto ctx = default_context();
        ctx.format_pack = chosen;
        const auto result = run_review({&doc, pack, assets.find_baseline("t2-master", "1.0.0"), ctx});
        std::vector<std::string> named;
        for (const auto& a : result["meta"]["assets"])
            if (a["kind"] == "format") named.push_back(a["id"]);
        EXPECT_EQ(named, chosen.empty() ? std::vector<std::string>{} : std::vector<std::string>{chosen}) << chosen;
    }
}

TEST(run_review, lists_at_most_the_rules_limit_but_scores_every_finding) {
    std::vector<std::string> texts = {"第一章 绪论"};
    std::string han;
    for (int k = 0; k < 90; ++k) han += "研";
    for (int k = 0; k < 40; ++k) texts.push_back(han + "。");
    const auto doc = doc_of(texts);
    const auto& assets = shipped_assets();
    review_input input{&doc, assets.find_pack("review-xw", "2.5.0"), assets.find_baseline("t2-master", "1.0.0"),
                       default_context()};
    const auto result = run_review(input);
    const auto& rules = result["meta"]["rules"];
    const auto counted =
        std::find_if(rules.begin(), rules.end(), [](const auto& r) { return r["id"] == "sentence-length"; });
    ASSERT_NE(counted, rules.end());
    EXPECT_EQ((*counted)["found"], 40);
    EXPECT_EQ((*counted)["listed"], 30);
    std::size_t listed = 0;
    for (const auto& issue : result["issues"]) listed += issue["evidence"]["rule"] == "sentence-length";
    EXPECT_EQ(listed, 30u);
    // The rest are not lost: they follow, so the app can show every one.
    std::size_t more = 0;
    for (const auto& issue : result["moreIssues"]) more += issue["evidence"]["rule"] == "sentence-length";
    EXPECT_EQ(more, 10u);
}

TEST(score_findings, a_dimension_nothing_could_assess_is_left_out_of_the_total_not_given_full_marks) {
    const auto& rules = one_rule_per_dimension();
    auto checks = all_read();
    checks[1].unread = "文中没有参考文献表";                             // 文献综述
    const std::vector<finding> findings(2, finding{.rule = &rules[0]});  // 选题价值 20 − 1 = 19
    const auto card = score_findings(findings, plain_baseline(), "硕士", checks);
    EXPECT_FALSE(card.dimensions[1].score.has_value());
    EXPECT_EQ(card.dimensions[1].unassessed, "文中没有参考文献表");
    // (19 + 5 × 20) × 100 ÷ 120 = 99.17 → 99.2
    EXPECT_DOUBLE_EQ(card.score.value_or(-1), 99.2);
}

TEST(score_findings, a_reminder_costs_nothing_and_does_not_make_its_dimension_assessed) {
    const auto& rules = one_rule_per_dimension();
    auto checks = all_read();
    checks[6].reminder = true;  // 创新贡献
    const std::vector<finding> findings(3, finding{.rule = &rules[6]});
    const auto card = score_findings(findings, plain_baseline(), "硕士", checks);
    EXPECT_FALSE(card.dimensions[6].score.has_value());
    EXPECT_EQ(card.dimensions[6].checks.front().findings, 3u);
    EXPECT_EQ(card.score, 100);
}

struct dimension_case {
    const char* name;
    std::vector<std::string> texts;
    std::set<std::string> assessed;  // the dimensions expected to be scored
};

// From nothing a check can read to a whole thesis: what is scored is what was checked.
TEST(run_review, scores_only_the_dimensions_a_check_could_assess_in_the_paper) {
    const std::string abstract =
        "摘要：本文以2010—2020年省级面板数据为样本，采用固定效应模型考察数字金融对农村居民消费的影响。"
        "研究发现，数字金融显著促进了农村居民消费，这一效应在中西部地区更为明显。";
    const std::vector<dimension_case> cases = {
        {"nothing a check can read", {"This page is written in English only."}, {}},
        {"only an abstract", {abstract}, {"选题价值", "理论框架", "研究方法", "写作规范"}},
        {"a full thesis",
         {"数字金融与农村居民消费", abstract, "关键词：数字金融；农村消费", "第一章 绪论",
          "已有研究讨论了数字金融的普惠作用[1]，也有研究关注其对消费的影响[2]。", "第二章 研究设计", "2.1 数据来源",
          "本文采用省级面板数据，样本的描述统计见表 1。", "表 1 描述统计", "第三章 结论",
          "数字金融的发展与农村居民消费的增长密切相关。", "参考文献",
          "[1] 郭峰, 王靖一, 王芳, 等. 测度中国数字普惠金融发展: 指数编制与空间特征[J]. 经济学(季刊), 2020, 19(4): "
          "1401-1418.",
          "[2] 易行健, 周利. 数字普惠金融发展是否显著影响了居民消费[J]. 金融研究, 2018(11): 47-67."},
         {"选题价值", "文献综述", "理论框架", "研究方法", "数据分析", "写作规范"}},
    };
    const auto& assets = shipped_assets();
    for (const auto& c : cases) {
        const auto doc = doc_of(c.texts);
        review_input input{&doc, assets.find_pack("review-xw", "2.5.0"), assets.find_baseline("t2-master", "1.0.0"),
                           default_context()};
        const auto result = run_review(input);
        std::set<std::string> assessed;
        for (const auto& d : result["dimensions"]) {
            EXPECT_FALSE(d["checks"].empty() && d["assessed"].get<bool>()) << c.name << " " << d["name"];
            if (d["assessed"].get<bool>()) {
                assessed.insert(d["name"].get<std::string>());
                EXPECT_TRUE(d["score"].is_number()) << c.name;
            } else {
                EXPECT_TRUE(d["score"].is_null()) << c.name;
                EXPECT_TRUE(d["note"].is_string()) << c.name;
            }
        }
        EXPECT_EQ(assessed, c.assessed) << c.name;
        EXPECT_EQ(result["score"].is_null(), c.assessed.empty()) << c.name;
        EXPECT_EQ(result["bandLabel"].is_null(), c.assessed.empty()) << c.name;
        EXPECT_TRUE(result["meta"]["scope"].is_string()) << c.name;
    }
}

TEST(run_review, an_abstract_finding_is_a_reminder_that_says_so_and_costs_nothing) {
    const auto doc = doc_of({"摘要：本文旨在探讨数字金融对农村居民消费的影响，并分析其作用机制。", "第一章 绪论"});
    const auto& assets = shipped_assets();
    review_input input{&doc, assets.find_pack("review-xw", "2.5.0"), assets.find_baseline("t2-master", "1.0.0"),
                       default_context()};
    const auto result = run_review(input);
    const auto& issues = result["issues"];
    const auto hit = std::find_if(issues.begin(), issues.end(),
                                  [](const auto& i) { return i["evidence"]["rule"] == "abstract-no-finding"; });
    ASSERT_NE(hit, issues.end());
    EXPECT_EQ((*hit)["severity"], "P1");
    EXPECT_EQ((*hit)["reminder"], true);
    EXPECT_NE((*hit)["suggestion"]["advice"].get<std::string>().find("不扣分"), std::string::npos);
    for (const auto& d : result["dimensions"]) {
        if (d["name"] == "创新贡献") {
            EXPECT_FALSE(d["assessed"].get<bool>());
        }
    }
}

}  // namespace
}  // namespace review::testing
