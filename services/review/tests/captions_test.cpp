#include <gtest/gtest.h>

#include "test_support.hpp"

namespace review::testing {
namespace {

constexpr std::string_view phase = "核对图表编号";

// Captions numbered by chapter, as most theses number them.
std::vector<std::string> paper_with(std::vector<std::string> body) {
    std::vector<std::string> doc = {"第四章 研究结果", "图 4-1 研究框架", "图 4-2 样本分布", "表 3-1 受访者基本情况"};
    doc.insert(doc.end(), body.begin(), body.end());
    return doc;
}

struct mention_case {
    const char* name;
    std::string sentence;
    bool flagged;
};

class caption_missing_cases : public ::testing::TestWithParam<mention_case> {};

TEST_P(caption_missing_cases, flags_references_to_captions_that_do_not_exist) {
    const auto& c = GetParam();
    const auto out = run_family(phase, doc_of(paper_with({c.sentence})));
    const auto expected = c.flagged ? std::vector<std::string>{c.sentence} : std::vector<std::string>{};
    EXPECT_EQ(quotes_of(out, "caption-missing"), expected);
    EXPECT_TRUE(out.dropped.empty());
}

INSTANTIATE_TEST_SUITE_P(
    table, caption_missing_cases,
    ::testing::Values(
        mention_case{"figure_number_not_captioned", "如图 4-3 所示，用户集中在一线城市。", true},
        mention_case{"flat_table_number_beside_chapter_captions", "见表3，样本偏年轻。", true},
        mention_case{"mention_opening_a_paragraph", "表 2.1 显示，女性受访者居多。", true},
        mention_case{"mention_followed_by_a_title_like_word", "表 3 中的数据显示，女性受访者居多。", true},
        mention_case{"diagram_word_before_figure_is_a_reference", "示意图 5 展示了信息的传播路径。", true},
        mention_case{"flow_chart_is_a_reference", "具体步骤见流程图 6。", true},
        mention_case{"structure_chart_ending_in_a_non_figure_word", "组织结构图 7 呈现了编辑部的分工。", true},
        // The same number written another way.
        mention_case{"captioned_figure", "如图 4-2 所示，样本以学生为主。", false},
        mention_case{"no_space_and_dot", "由图4.2可知，样本以学生为主。", false},
        mention_case{"full_width_dash", "由图 4－2 可知，样本以学生为主。", false},
        mention_case{"full_width_digits_and_dot", "由图４．２可知，样本以学生为主。", false},
        mention_case{"table_with_dot_for_dash", "表 3.1 列出了受访者的基本情况。", false},
        // Words that hold 图 or 表 without naming a figure or table.
        mention_case{"no_number", "如图所示，样本以学生为主。", false},
        mention_case{"books_after_a_year", "2020 年图书出版量持续增长。", false},
        mention_case{"intent_word", "研究者试图 3 次联系受访者。", false},
        mention_case{"map_with_quantity", "受访者共画出地图 12 张。", false},
        mention_case{"published_papers", "该团队共发表 3 篇论文。", false},
        mention_case{"quantity_after_number", "调查共回收统计表 2 份。", false},
        mention_case{"year_after_figure_word", "图 2020 年的数据缺失。", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(caption_missing, caption_paragraphs_count_as_captions_not_mentions) {
    const auto out = run_family(
        phase,
        doc_of(paper_with({"图 4-3 用户画像。", "续表 3-2 受访者基本情况（续）", "如图 4-3 所示，表 3-2 为续表。"})));
    EXPECT_TRUE(out.findings.empty());
}

// A list of figures in the front matter names figures that exist, whatever
// form their captions take, but its lines are not captions to compare schemes by.
TEST(caption_missing, list_of_figures_proves_existence_without_counting_as_captions) {
    const auto out = run_family(phase, doc_of({"插图清单", "图 4-1 研究框架\t12", "图 5 样本分布……………18",
                                               "第四章 研究结果", "图 4-1 研究框架", "如图 5 所示，样本以学生为主。"}));
    EXPECT_TRUE(out.findings.empty());
}

TEST(caption_missing, each_missing_number_reported_once_with_all_labels_of_the_sentence) {
    const auto out =
        run_family(phase, doc_of(paper_with({"图 4-3 和图 4-4 对比了两组样本。", "图 4-3 显示，差异显著。"})));
    ASSERT_EQ(out.findings.size(), 1u);
    EXPECT_EQ(out.findings[0].quote, "图 4-3 和图 4-4 对比了两组样本。");
    EXPECT_EQ(out.findings[0].title, "正文提到「图 4-3、图 4-4」，但文中没有对应的图表题注");
    EXPECT_FALSE(out.findings[0].rewrite);
}

TEST(caption_missing, dash_between_flat_numbers_reads_as_a_range) {
    const auto out = run_family(
        phase, doc_of({"表 1 样本", "表 2 变量", "表 3 结果", "表 1-3 汇总了主要数据。", "表 1-5 汇总了全部数据。"}));
    EXPECT_EQ(quotes_of(out, "caption-missing"), std::vector<std::string>{"表 1-5 汇总了全部数据。"});
}

// Figures pasted as images carry their captions inside the image: the text has
// no figure caption to check against, which is no evidence of a missing figure.
TEST(caption_missing, kind_without_any_caption_goes_to_dropped) {
    const auto out = run_family(phase, doc_of({"第一章 绪论", "表 1 样本", "如图 2 所示，表 1 与表 9 一致。"}));
    EXPECT_EQ(quotes_of(out, "caption-missing"), std::vector<std::string>{"如图 2 所示，表 1 与表 9 一致。"});
    EXPECT_EQ(out.findings[0].title, "正文提到「表 9」，但文中没有对应的图表题注");
    ASSERT_EQ(out.dropped.size(), 1u);
    EXPECT_EQ(out.dropped[0].quote, "如图 2 所示，表 1 与表 9 一致。");
    EXPECT_NE(out.dropped[0].reason.find("「图 2」"), std::string::npos) << out.dropped[0].reason;
}

TEST(caption_missing, reference_list_is_neither_caption_nor_mention) {
    const auto out = run_family(phase, doc_of({"第一章 绪论", "图 1 框架", "如图 1 所示，效果显著。", "参考文献",
                                               "[1] 图 5 的传播学意义研究[J]. 新闻大学, 2020(3): 1-9.",
                                               "[2] 张三. 表 2 说明[J]. 国际新闻界, 2021(2): 5-9."}));
    EXPECT_TRUE(out.findings.empty());
    EXPECT_TRUE(out.dropped.empty());
}

struct scheme_case {
    const char* name;
    std::vector<std::string> captions;
    std::vector<std::string> flagged;
};

class caption_scheme_cases : public ::testing::TestWithParam<scheme_case> {};

TEST_P(caption_scheme_cases, flags_captions_of_the_less_used_numbering_scheme) {
    const auto& c = GetParam();
    const auto out = run_family(phase, doc_of(c.captions));
    EXPECT_EQ(quotes_of(out, "caption-numbering-mixed"), c.flagged);
}

INSTANTIATE_TEST_SUITE_P(
    table, caption_scheme_cases,
    ::testing::Values(
        scheme_case{"flat_beside_chapter_numbers", {"图 4-1 研究框架", "图 4-2 样本分布", "图 5 结果"}, {"图 5 结果"}},
        scheme_case{"chapter_beside_flat_numbers", {"表 1 样本", "表 2 变量", "表 2-1 结果"}, {"表 2-1 结果"}},
        scheme_case{"tie_keeps_the_first_scheme", {"图 1 研究框架", "图 2-1 样本分布"}, {"图 2-1 样本分布"}},
        scheme_case{"continued_table_is_not_counted_twice",
                    {"表 2-1 样本", "续表 2-1 样本", "表 3 变量", "表 4 结果"},
                    {"表 2-1 样本"}},
        // Same scheme written differently.
        scheme_case{"space_or_no_space", {"图1 研究框架", "图 2 样本分布"}, {}},
        scheme_case{"dash_or_dot", {"图 4-1 研究框架", "图 4.2 样本分布", "图 4－3 结果"}, {}},
        // Figures and tables may each keep their own scheme.
        scheme_case{
            "figures_flat_tables_by_chapter", {"图 1 研究框架", "表 3-1 样本", "图 2 结果", "表 3-2 变量"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(caption_numbering_mixed, title_names_the_caption_and_one_of_the_majority) {
    const auto out = run_family(phase, doc_of({"图 4-1 研究框架", "图 4-2 样本分布", "图 5 结果"}));
    ASSERT_EQ(out.findings.size(), 1u);
    EXPECT_EQ(out.findings[0].title, "「图 5」与「图 4-1」的编号方式不一致");
    EXPECT_EQ(out.findings[0].paragraph, 2u);
}

}  // namespace
}  // namespace review::testing
