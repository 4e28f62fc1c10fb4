#include <gtest/gtest.h>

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
        if (d.name == name) return d.score;
    return -1;
}

TEST(score_findings, no_findings_score_full_marks_in_the_fixed_dimension_order) {
    const auto card = score_findings({}, plain_baseline(), "硕士");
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
    const auto card = score_findings(findings, plain_baseline(), "硕士");
    EXPECT_EQ(dimension(card, "研究方法"), 16);
    EXPECT_EQ(dimension(card, "写作规范"), 18.5);
    EXPECT_EQ(dimension(card, "文献综述"), 14);
    // (16 + 18.5 + 14 + 4 × 20) × 100 ÷ 140 = 91.79 → 91.8
    EXPECT_DOUBLE_EQ(card.score, 91.8);
}

TEST(score_findings, caps_apply_per_rule_so_several_rules_can_empty_a_dimension) {
    std::vector<rule_info> rules;
    for (int k = 0; k < 4; ++k) rules.push_back(rule_on("数据分析", severity::p0));
    std::vector<finding> findings;
    for (const auto& r : rules)
        for (int k = 0; k < 3; ++k) findings.push_back({.rule = &r});
    EXPECT_EQ(dimension(score_findings(findings, plain_baseline(), "硕士"), "数据分析"), 0);
}

TEST(score_findings, a_finding_graded_apart_from_its_rule_weighs_by_its_own_severity) {
    const auto r = rule_on("理论框架", severity::p2);
    const auto card = score_findings({{.rule = &r, .sev = severity::p0}}, plain_baseline(), "硕士");
    EXPECT_EQ(dimension(card, "理论框架"), 16);
}

TEST(score_findings, the_band_follows_the_target_level) {
    const auto r = rule_on("研究方法", severity::p0);
    std::vector<finding> findings(2, finding{.rule = &r});  // 研究方法 20 − min(8, 6) = 14 → 95.7
    EXPECT_EQ(score_findings(findings, plain_baseline(), "硕士").band_label, "优秀（硕士）");
    EXPECT_EQ(score_findings(findings, plain_baseline(), "博士").band_label, "合格（博士）");
    EXPECT_EQ(score_findings(findings, plain_baseline(), "").band_label, "优秀");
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
}

}  // namespace
}  // namespace review::testing
