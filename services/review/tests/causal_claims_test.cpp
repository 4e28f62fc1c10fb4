#include <gtest/gtest.h>

#include "test_support.hpp"

namespace review {
std::unique_ptr<rule_family> make_causal_claims(const rule_pack&);
}

namespace review::testing {
namespace {

constexpr const char* phase = "检查因果表述";

// A survey study: questionnaire and regression in its methods chapter.
std::vector<std::string> survey_paper(const std::string& result_sentence) {
    return {"第一章 绪论",     "短视频已经深度嵌入大学生的日常生活。",
            "第三章 研究设计", "本研究通过问卷调查收集数据，采用回归分析检验研究假设。",
            "第四章 研究结果", result_sentence};
}

struct claim_case {
    const char* name;
    std::string sentence;
    std::size_t flagged;
    std::size_t dropped = 0;
};

class causal_claim_cases : public ::testing::TestWithParam<claim_case> {};

TEST_P(causal_claim_cases, flags_unhedged_own_causal_claims_in_a_survey_study) {
    const auto& c = GetParam();
    const auto out = run_family(phase, doc_of(survey_paper(c.sentence)));
    EXPECT_EQ(out.findings.size(), c.flagged) << c.sentence;
    EXPECT_EQ(out.dropped.size(), c.dropped) << c.sentence;
}

INSTANTIATE_TEST_SUITE_P(
    table, causal_claim_cases,
    ::testing::Values(claim_case{"necessarily_leads_to", "短视频使用必然导致大学生睡眠质量下降。", 1},
                      claim_case{"proved", "数据分析证明了使用时长与焦虑水平的关系。", 1},
                      claim_case{"determines", "家庭经济地位决定着学生的新闻接触频率。", 1},
                      claim_case{"causal_relation", "使用时长与焦虑水平之间存在因果关系。", 1},
                      claim_case{"two_claims_one_finding", "结果证明使用时长决定了睡眠质量。", 1},
                      // Near misses: correlation stated as correlation, and 证明 as a noun.
                      claim_case{"correlation_without_causal_words", "使用时长与焦虑水平显著正相关。", 0},
                      claim_case{"proof_as_a_noun", "部分受访者出具证明后才完成问卷。", 0},
                      claim_case{"certificate_as_a_noun", "调查对象均提交了在读证明。", 0},
                      // Negated or hedged in the phrase itself: the wording the rule asks for.
                      claim_case{"not_necessarily", "短视频使用并不必然导致睡眠质量下降。", 0},
                      claim_case{"cannot_prove", "横截面数据尚不足以证明二者的先后顺序。", 0},
                      claim_case{"may_determine", "家庭经济地位可能决定了学生的新闻接触频率。", 0},
                      claim_case{"to_some_degree", "家庭经济地位在一定程度上决定了新闻接触频率。", 0},
                      claim_case{"no_causal_relation", "二者并不存在因果关系。", 0},
                      // Negation or a question further away, and claims of cited work: set aside, with a reason.
                      claim_case{"negated_from_afar", "这并不意味着使用时长决定了睡眠质量。", 0, 1},
                      claim_case{"question", "使用时长是否决定了睡眠质量仍需检验。", 0, 1},
                      claim_case{"cited_by_number", "有研究证明了社交媒体使用会降低幸福感[3]。", 0, 1},
                      claim_case{"cited_by_author_year", "张三（2020）证明了算法推荐决定了用户的信息环境。", 0, 1},
                      claim_case{"attributed_to_scholars", "有学者认为媒介技术决定了社会结构。", 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct design_case {
    const char* name;
    std::vector<std::string> paragraphs;
    std::size_t flagged;
    const char* dropped_reason;  // a part of the one dropped entry's reason, or "" for none
};

class causal_design_cases : public ::testing::TestWithParam<design_case> {};

TEST_P(causal_design_cases, flags_only_when_the_text_shows_a_correlational_design) {
    const auto& c = GetParam();
    const auto out = run_family(phase, doc_of(c.paragraphs));
    EXPECT_EQ(out.findings.size(), c.flagged);
    if (std::string(c.dropped_reason).empty()) {
        EXPECT_TRUE(out.dropped.empty());
    } else {
        ASSERT_EQ(out.dropped.size(), 1u);
        EXPECT_NE(out.dropped[0].reason.find(c.dropped_reason), std::string::npos) << out.dropped[0].reason;
    }
}

INSTANTIATE_TEST_SUITE_P(
    table, causal_design_cases,
    ::testing::Values(
        design_case{"survey_and_regression", survey_paper("使用时长决定了睡眠质量。"), 1, ""},
        design_case{
            "interview_and_correlation",
            {"本文对二十名教师进行了半结构化访谈。", "相关分析显示二者关系密切。", "教师的媒介素养决定了课堂效果。"},
            1,
            ""},
        design_case{"causal_design_present",
                    {"本研究采用准实验设计，设置实验组与对照组，并收集问卷数据进行回归分析。",
                     "翻转课堂决定了学生成绩的提高。"},
                    0,
                    "准实验"},
        design_case{"instrumental_variable",
                    {"本文使用调查数据，以工具变量法估计回归模型。", "互联网使用直接导致了收入上升。"},
                    0,
                    "工具变量"},
        // A humanities argument: no survey design to measure the claim against.
        design_case{"no_design", {"第二章 历史背景", "经济基础决定了上层建筑。"}, 0, "未从正文识别"},
        design_case{"one_survey_marker_is_not_a_design",
                    {"笔者访谈了三位亲历者。", "战争的失败决定了此后的格局。"},
                    0,
                    "未从正文识别"},
        // Survey markers in a sentence that cites others describe their studies.
        design_case{"survey_markers_only_in_cited_work",
                    {"已有研究多采用问卷调查与回归分析[2]。", "传播技术决定了社会结构。"},
                    0,
                    "未从正文识别"},
        // Background chapters motivate the study; they are not its findings.
        design_case{"background_chapter_not_checked",
                    {"第一章 绪论", "移动互联网的普及必然导致传播格局变化。", "第三章 研究设计",
                     "本研究采用问卷调查和回归分析。"},
                    0,
                    ""},
        design_case{"reference_list_not_checked",
                    {"本研究采用问卷调查和回归分析。", "参考文献",
                     "[1] 张三. 社交媒体使用必然导致焦虑吗[J]. 新闻大学, 2020(3): 1-9."},
                    0,
                    ""},
        design_case{"headings_not_checked", {"本研究采用问卷调查和回归分析。", "4.2 使用时长决定了睡眠质量"}, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(causal_overclaim, rewrite_replaces_each_claim_with_its_hedge) {
    const auto out = run_family(phase, doc_of(survey_paper("  结果证明使用时长决定了睡眠质量。")));
    ASSERT_EQ(out.findings.size(), 1u);
    const auto& f = out.findings[0];
    EXPECT_EQ(f.quote, "结果证明使用时长决定了睡眠质量。");
    EXPECT_EQ(f.rewrite, "结果表明使用时长与睡眠质量密切相关。");
    EXPECT_EQ(f.title, "「结果证明」「决定了」是因果断言，但研究设计只能支持相关");
    EXPECT_EQ(f.paragraph, 5u);
}

// "影响了" would still assert a cause: the rewrite states a correlation, closing the clause the claim opened.
TEST(causal_overclaim, a_determining_claim_is_rewritten_as_a_correlation_within_its_clause) {
    struct rewrite_case {
        const char* sentence;
        const char* rewrite;
    };
    for (const auto& c : {
             rewrite_case{"调查发现，家庭收入决定着子女的教育期望，也值得关注。",
                          "调查发现，家庭收入与子女的教育期望密切相关，也值得关注。"},
             rewrite_case{"使用时长决定了睡眠质量", "使用时长与睡眠质量密切相关"},
             rewrite_case{"数据证明使用时长决定了睡眠质量；", "数据表明使用时长与睡眠质量密切相关；"},
         }) {
        const auto out = run_family(phase, doc_of(survey_paper(c.sentence)));
        ASSERT_EQ(out.findings.size(), 1u) << c.sentence;
        EXPECT_EQ(out.findings[0].rewrite, std::optional<std::string>(c.rewrite)) << c.sentence;
    }
}

TEST(causal_overclaim, no_rewrite_when_no_hedge_is_listed) {
    const auto out = run_family(phase, doc_of(survey_paper("短视频使用对焦虑具有显著的因果效应。")));
    ASSERT_EQ(out.findings.size(), 1u);
    EXPECT_FALSE(out.findings[0].rewrite);
}

TEST(causal_overclaim, dropped_entries_are_bounded) {
    std::vector<std::string> paragraphs = {"本研究采用随机分配的实验设计。"};
    for (int k = 0; k < 60; ++k) paragraphs.push_back("干预决定了成绩的提高。");
    const auto out = run_family(phase, doc_of(paragraphs));
    EXPECT_TRUE(out.findings.empty());
    EXPECT_EQ(out.dropped.size(), static_cast<std::size_t>(shipped_pack().pack.rule("causal-overclaim").max_findings));
}

struct bad_lexicon_case {
    const char* name;
    const char* key;
    const char* value;  // JSON
};

class causal_pack_errors : public ::testing::TestWithParam<bad_lexicon_case> {};

TEST_P(causal_pack_errors, refused_at_load) {
    rule_pack pack = shipped_pack().pack;
    pack.files["lexicon/causal.json"][GetParam().key] = nlohmann::json::parse(GetParam().value);
    EXPECT_THROW(make_causal_claims(pack), pack_error);
}

INSTANTIATE_TEST_SUITE_P(table, causal_pack_errors,
                         ::testing::Values(
                             // A hedged phrase must contain a claim word, or it protects nothing.
                             bad_lexicon_case{"hedged_without_claim_word", "hedged", R"(["不能证明"])"},
                             bad_lexicon_case{"claim_without_word", "claims", R"([{"hedge": "可能导致"}])"},
                             bad_lexicon_case{"claim_word_not_text", "claims", R"([{"word": 3}])"},
                             bad_lexicon_case{"empty_hedge", "claims", R"([{"word": "决定了", "hedge": ""}])"},
                             bad_lexicon_case{"broken_citation_pattern", "citationPattern", R"("[\\d+")"},
                             bad_lexicon_case{"no_causal_markers", "causalMarkers", "[]"},
                             bad_lexicon_case{"zero_marker_threshold", "minCorrelationalMarkers", "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace review::testing
