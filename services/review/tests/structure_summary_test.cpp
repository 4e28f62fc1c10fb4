// The structure facts the app shows come from the roles decided here: chapters
// and sections of the main text only, the reference entries read, and captions
// told apart as figures or tables.
#include "structure_summary.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "document.hpp"
#include "test_support.hpp"

namespace review {
namespace {

using json = nlohmann::json;
using testing::doc_of;

struct summary_case {
    const char* name;
    std::vector<std::string> texts;
    json expected;
};

class structure_summary : public ::testing::TestWithParam<summary_case> {};

TEST_P(structure_summary, counts_what_the_roles_say) {
    const auto& c = GetParam();
    EXPECT_EQ(structure_summary_json(doc_of(c.texts)), c.expected);
}

const std::vector<std::string> thesis = {
    "摘要",
    "本文以问卷数据考察短视频使用与新闻信任的关系，发现二者显著相关。",
    "第一章 绪论",
    "1.1 研究背景",
    "本研究用 SPSS 26 分析了 2020 年采集的 812 份问卷，结果表明使用频率与信任相关。",
    "图 1-1 研究框架",
    "第二章 研究设计",
    "本章交代样本的来源与变量的测量，并说明分析所用的回归模型及其检验。",
    "表 2-1 样本构成",
    "Figure 2-2 Model",
    "参考文献",
    "[1] 张明. 短视频平台的新闻传播研究[J]. 新闻大学, 2020(3): 12-25.",
    "[2] 李华. 媒介信任的测量[M]. 北京: 中国人民大学出版社, 2019.",
    "第三章 致谢",
    "感谢导师的悉心指导。",
};

INSTANTIATE_TEST_SUITE_P(
    tables, structure_summary,
    ::testing::Values(
        summary_case{
            "chapters_after_the_reference_list_are_back_matter_and_captions_split_by_label", thesis,
            json{{"chapters", 2}, {"sections", 1}, {"references", 2}, {"figureCaptions", 2}, {"tableCaptions", 1}}},
        summary_case{
            "a_reference_heading_with_a_colon_still_leads_the_entries",
            {"第一章 绪论", "本研究用问卷数据分析了信任的来源，结果表明二者相关。", "参考文献：",
             "[1] 张明. 短视频平台的新闻传播研究[J]. 新闻大学, 2020(3): 12-25."},
            json{{"chapters", 1}, {"sections", 0}, {"references", 1}, {"figureCaptions", 0}, {"tableCaptions", 0}}},
        summary_case{
            "a_paper_without_headings_or_references_counts_nothing",
            {"本研究用问卷数据分析了信任的来源，结果表明二者相关。",
             "已有研究多从议程设置的角度讨论短视频平台的新闻传播。"},
            json{{"chapters", 0}, {"sections", 0}, {"references", 0}, {"figureCaptions", 0}, {"tableCaptions", 0}}}),
    [](const ::testing::TestParamInfo<summary_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace review
