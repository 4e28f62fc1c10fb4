#include <gtest/gtest.h>

#include "test_support.hpp"

namespace review::testing {
namespace {

constexpr std::string_view phase = "检查标题层级";

struct depth_case {
    const char* name;
    std::vector<std::string> paragraphs;
    std::vector<std::string> flagged;
};

class heading_depth_cases : public ::testing::TestWithParam<depth_case> {};

TEST_P(heading_depth_cases, flags_only_headings_below_the_third_level) {
    const auto& c = GetParam();
    const auto out = run_family(phase, doc_of(c.paragraphs));
    EXPECT_EQ(quotes_of(out, "heading-too-deep"), c.flagged);
}

const std::string long_title(45, 'x');

INSTANTIATE_TEST_SUITE_P(
    table, heading_depth_cases,
    ::testing::Values(
        // Numbered headings: one level per number group.
        depth_case{"four_number_groups", {"第四章 研究结果", "4.1.2.3 样本选择", "正文。"}, {"4.1.2.3 样本选择"}},
        depth_case{"four_groups_without_space", {"第四章 研究结果", "4.1.2.3样本选择"}, {"4.1.2.3样本选择"}},
        depth_case{"full_width_dots", {"第四章 研究结果", "4．1．2．3 样本选择"}, {"4．1．2．3 样本选择"}},
        depth_case{"five_groups", {"第四章 研究结果", "4.1.2.3.1 城市样本"}, {"4.1.2.3.1 城市样本"}},
        depth_case{"three_groups_are_allowed", {"第一章 绪论", "1.2.3 研究设计"}, {}},
        // Numbers that only look like deep headings.
        depth_case{
            "sentence_opening_with_section_number", {"第四章 研究结果", "4.1.2.3 节已讨论样本，此处不再赘述。"}, {}},
        depth_case{"sentence_citing_section_number", {"第四章 研究结果", "如 4.1.2.3 所述，样本偏年轻"}, {}},
        depth_case{"version_number", {"第四章 研究结果", "v1.2.3.4 版本上线后用户增加"}, {}},
        depth_case{"date_with_dots", {"第四章 研究结果", "2020.1.1 新规施行"}, {}},
        depth_case{"line_of_forty_characters", {"第四章 研究结果", "4.1.2.3 样本选择" + long_title}, {}},
        // The Chinese hierarchy: a fourth level only under 章 / 节 / 一、.
        depth_case{"bracketed_under_section_and_chinese_number",
                   {"第一章 绪论", "第一节 研究背景", "一、问题的提出", "（一）现实背景", "正文。"},
                   {"（一）现实背景"}},
        depth_case{
            "three_levels_without_sections", {"第一章 绪论", "一、问题的提出", "（一）现实背景", "1. 政策背景"}, {}},
        depth_case{"sections_without_a_chapter_are_the_top_level",
                   {"第一节 研究背景", "一、问题的提出", "（一）现实背景"},
                   {}},
        depth_case{"list_item_with_full_stop_is_no_heading",
                   {"第一章 绪论", "第一节 研究背景", "一、问题的提出", "（一）加强平台监管。"},
                   {}},
        depth_case{"next_chapter_without_sections_starts_over",
                   {"第一章 绪论", "第一节 研究背景", "第二章 文献综述", "一、国外研究", "（一）议程设置"},
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(heading_depth, title_names_the_heading_and_its_level_without_rewrite) {
    const auto out = run_family(phase, doc_of({"第四章 研究结果", "4.1.2.3 样本选择"}));
    ASSERT_EQ(out.findings.size(), 1u);
    EXPECT_EQ(out.findings[0].title, "标题「4.1.2.3 样本选择」是第 4 级");
    EXPECT_FALSE(out.findings[0].rewrite);
}

// Other rules read heading_depth to tell headings from prose: a section's
// Chinese numbering moves one level down, and a numbered sentence is prose.
TEST(heading_depth, document_reads_section_levels_and_numbered_sentences) {
    const auto doc = doc_of({"第一章 绪论", "第一节 研究背景", "一、问题的提出", "（一）现实背景", "一、加强平台监管。",
                             "2020.1.1 新规施行"});
    EXPECT_EQ(doc.heading_depth, (std::vector<int>{1, 2, 3, 4, 0, 0}));
}

}  // namespace
}  // namespace review::testing
