#include <gtest/gtest.h>

#include "test_support.hpp"

namespace review {
std::unique_ptr<rule_family> make_abstract_content(const rule_pack&);
}

namespace review::testing {
namespace {

constexpr const char* phase = "检查摘要";

// A front matter whose abstract ends with `sentence`; the body repeats the
// same phrases, which are not the abstract's business.
document paper_with_abstract(const std::string& sentence) {
    return doc_of({"短视频使用与大学生睡眠质量研究", "摘要：研究发现，短视频使用时长与睡眠质量显著负相关。" + sentence,
                   "关键词：短视频；睡眠质量", "第一章 绪论", "本研究具有重要的理论意义和现实意义。"});
}

struct phrase_case {
    const char* name;
    std::string sentence;
    bool flagged;
    std::optional<std::string> rewrite = std::nullopt;
};

class empty_phrase_cases : public ::testing::TestWithParam<phrase_case> {};

TEST_P(empty_phrase_cases, flags_stock_phrases_and_removes_them_when_a_sentence_remains) {
    const auto& c = GetParam();
    const auto out = run_family(phase, paper_with_abstract(c.sentence));
    const auto quotes = quotes_of(out, "abstract-empty-phrase");
    if (!c.flagged) {
        EXPECT_TRUE(quotes.empty()) << c.sentence;
        return;
    }
    ASSERT_EQ(quotes, std::vector<std::string>{c.sentence});
    const auto& f = *std::find_if(out.findings.begin(), out.findings.end(),
                                  [](const auto& f) { return f.rule->id == "abstract-empty-phrase"; });
    EXPECT_EQ(f.rewrite, c.rewrite);
    EXPECT_EQ(f.paragraph, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    table, empty_phrase_cases,
    ::testing::Values(
        phrase_case{"significance_clause_removed", "本文据此提出了分时段推送的建议，具有一定的理论意义与现实意义。",
                    true, "本文据此提出了分时段推送的建议。"},
        phrase_case{"significance_as_whole_sentence", "本研究具有重要的理论意义和现实意义。", true},
        phrase_case{"variation_ji_and_zhongyao", "本研究具有重要的理论及现实意义。", true},
        phrase_case{"theory_and_practice_value", "该研究兼具理论价值与实践价值。", true},
        phrase_case{"reference_value_with_object", "研究结论对高校宿舍管理具有一定的参考价值。", true},
        // The phrase is the sentence's predicate: taking it out would leave "该结论。", so no rewrite.
        phrase_case{"phrase_is_the_predicate", "该结论对同类工程具有重要的参考价值。", true},
        phrase_case{"provides_reference_clause_removed", "本文梳理了干预路径，以期为高校心理健康教育提供参考。", true,
                    "本文梳理了干预路径。"},
        phrase_case{"provides_reference_mid_sentence", "本文的分析为宿舍管理提供了有益借鉴，也提出了改进方向。", true},
        phrase_case{"two_phrases_one_finding", "本文提出了干预方案，具有一定的现实意义，可为高校提供借鉴。", true,
                    "本文提出了干预方案。"},
        // Near misses: the significance spelled out, a concrete effect, a concrete contribution.
        phrase_case{"significance_spelled_out", "本研究的理论意义在于把睡眠纳入媒介使用研究。", false},
        phrase_case{"concrete_effect", "社会支持对睡眠质量具有显著的调节作用。", false},
        phrase_case{"concrete_contribution", "本文为理解短视频成瘾提供了新的测量工具。", false},
        // 为 of 认为 starts no "为……提供参考".
        phrase_case{"wei_of_renwei", "受访者认为学校应提供作息参考。", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(abstract_empty_phrase, phrase_does_not_start_inside_another_word) {
    const auto out = run_family(phase, paper_with_abstract("该方案针对宿舍管理具有一定的参考价值。"));
    ASSERT_EQ(quotes_of(out, "abstract-empty-phrase").size(), 1u);
    EXPECT_EQ(out.findings.front().title, "摘要使用套话「具有一定的参考价值」");
}

TEST(abstract_empty_phrase, only_the_abstract_is_read_and_its_label_is_not_quoted) {
    const auto out = run_family(phase, doc_of({"摘要：本研究具有重要意义。", "第一章 绪论", "本研究具有重要意义。"}));
    EXPECT_EQ(quotes_of(out, "abstract-empty-phrase"), std::vector<std::string>{"本研究具有重要意义。"});
    EXPECT_EQ(out.findings.front().title, "摘要使用套话「具有重要意义」");
}

struct finding_case {
    const char* name;
    std::vector<std::string> abstract;  // paragraphs after "摘要"
    bool flagged;
};

class no_finding_cases : public ::testing::TestWithParam<finding_case> {};

TEST_P(no_finding_cases, flags_an_abstract_without_a_concrete_finding) {
    const auto& c = GetParam();
    std::vector<std::string> paragraphs = {"摘　要"};
    paragraphs.insert(paragraphs.end(), c.abstract.begin(), c.abstract.end());
    paragraphs.insert(paragraphs.end(), {"关键词：社区治理", "第一章 绪论", "研究发现，居民参与率为 35%。"});
    const auto out = run_family(phase, doc_of(paragraphs));
    const auto quotes = quotes_of(out, "abstract-no-finding");
    if (c.flagged)
        EXPECT_EQ(quotes, std::vector<std::string>{"最后提出了对策建议。"});
    else
        EXPECT_TRUE(quotes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    table, no_finding_cases,
    ::testing::Values(
        finding_case{"outline_only", {"本文以某市为例，分析了社区治理的现状与问题。", "最后提出了对策建议。"}, true},
        // A year, a chapter count or a part count is not a result.
        finding_case{"year_is_not_a_result", {"本文以2015—2020年的政策文本为对象。", "最后提出了对策建议。"}, true},
        finding_case{"chapter_count_is_not_a_result", {"全文共分5章，第3章分析了现状。", "最后提出了对策建议。"}, true},
        finding_case{"finding_verb", {"研究发现，居民参与意愿受社区信任影响。", "最后提出了对策建议。"}, false},
        finding_case{"percentage", {"约六成居民参与过议事会，参与率为 62.5%。", "最后提出了对策建议。"}, false},
        finding_case{"sample_size", {"本文调查了 412 名居民。", "最后提出了对策建议。"}, false},
        finding_case{"significance_word", {"社区信任与参与意愿呈正相关。", "最后提出了对策建议。"}, false},
        finding_case{"author_argues", {"本文认为，议事会的形式化源于授权不足。", "最后提出了对策建议。"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(abstract_no_finding, missing_abstract_is_dropped_not_flagged) {
    const auto out = run_family(phase, doc_of({"第一章 绪论", "本研究具有重要意义。"}));
    EXPECT_TRUE(out.findings.empty());
    ASSERT_EQ(out.dropped.size(), 1u);
    EXPECT_EQ(out.dropped[0].rule->id, "abstract-no-finding");
    EXPECT_EQ(out.dropped[0].reason, "未识别到中文摘要");
}

TEST(abstract_no_finding, empty_paper_reports_nothing) {
    const auto out = run_family(phase, doc_of({}));
    EXPECT_TRUE(out.findings.empty());
    EXPECT_TRUE(out.dropped.empty());
}

struct layout_case {
    const char* name;
    std::vector<std::string> paragraphs;
    std::vector<std::size_t> abstract;
};

class abstract_layout_cases : public ::testing::TestWithParam<layout_case> {};

TEST_P(abstract_layout_cases, finds_the_abstract_in_common_layouts) {
    EXPECT_EQ(doc_of(GetParam().paragraphs).abstract_paragraphs, GetParam().abstract);
}

INSTANTIATE_TEST_SUITE_P(
    table, abstract_layout_cases,
    ::testing::Values(
        layout_case{"inline_label", {"题目", "摘要：本文研究了甲。", "关键词：甲"}, {1}},
        layout_case{
            "ideographic_space_label_alone", {"摘　要", "本文研究了甲。", "本文发现了乙。", "关键词：甲"}, {1, 2}},
        layout_case{"bracketed_label", {"【摘要】本文研究了甲。", "【关键词】甲；乙"}, {0}},
        layout_case{"content_abstract_label", {"内容摘要：本文研究了甲。", "关 键 词：甲"}, {0}},
        layout_case{"ends_at_english_abstract", {"摘要", "本文研究了甲。", "ABSTRACT", "This thesis studies A."}, {1}},
        layout_case{"ends_at_table_of_contents", {"摘要", "本文研究了甲。", "目　录", "第一章 绪论 1"}, {1}},
        layout_case{"ends_at_unnumbered_introduction", {"摘要：本文研究了甲。", "引言", "甲是重要的。"}, {0}},
        // Word's table of contents puts a tab and the page number after the label.
        layout_case{"contents_line_before_abstract",
                    {"目录", "摘要\tI", "摘要……II", "第一章 绪论\t1", "摘要", "本文研究了甲。", "关键词：甲"},
                    {5}},
        layout_case{"no_abstract", {"第一章 绪论", "本文研究了甲。"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(abstract_layout, label_length_covers_the_label_only) {
    EXPECT_EQ(abstract_label_length("【摘要】本文"), std::string("【摘要】").size());
    EXPECT_EQ(abstract_label_length("摘　要：本文"), std::string("摘　要：").size());
    EXPECT_EQ(abstract_label_length("本文摘要"), 0u);
}

struct bad_lexicon_case {
    const char* name;
    const char* key;
    const char* value;  // JSON
};

class abstract_pack_errors : public ::testing::TestWithParam<bad_lexicon_case> {};

TEST_P(abstract_pack_errors, refused_at_load) {
    rule_pack pack = shipped_pack().pack;
    pack.files["lexicon/abstract.json"][GetParam().key] = nlohmann::json::parse(GetParam().value);
    EXPECT_THROW(make_abstract_content(pack), pack_error);
}

INSTANTIATE_TEST_SUITE_P(table, abstract_pack_errors,
                         ::testing::Values(bad_lexicon_case{"broken_pattern", "emptyPhrases", R"(["具有(一定"])"},
                                           // A pattern matching nothing at all would flag every sentence.
                                           bad_lexicon_case{"pattern_matching_empty_text", "emptyPhrases",
                                                            R"(["(?:具有)?"])"},
                                           bad_lexicon_case{"no_finding_words", "findingWords", "[]"},
                                           bad_lexicon_case{"not_word_of_one_character", "notWords", R"(["为"])"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace review::testing
