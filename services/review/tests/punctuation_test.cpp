#include <gtest/gtest.h>

#include "test_support.hpp"

namespace review::testing {
namespace {

constexpr std::string_view phase = "检查标点";

struct punct_case {
    const char* name;
    std::vector<std::string> paragraphs;
    std::vector<std::string> quotes;
    std::vector<std::optional<std::string>> rewrites;
};

std::vector<std::optional<std::string>> rewrites_of(const rule_output& out, std::string_view rule_id) {
    std::vector<std::optional<std::string>> rewrites;
    for (const auto& f : out.findings)
        if (f.rule->id == rule_id) rewrites.push_back(f.rewrite);
    return rewrites;
}

class halfwidth_cases : public ::testing::TestWithParam<punct_case> {};

TEST_P(halfwidth_cases, flags_half_width_marks_between_chinese_and_makes_them_full_width) {
    const auto& c = GetParam();
    const auto out = run_family(phase, doc_of(c.paragraphs));
    EXPECT_EQ(quotes_of(out, "punct-halfwidth"), c.quotes);
    EXPECT_EQ(rewrites_of(out, "punct-halfwidth"), c.rewrites);
}

INSTANTIATE_TEST_SUITE_P(
    table, halfwidth_cases,
    ::testing::Values(
        punct_case{"comma",
                   {"研究,发现短视频改变了阅读习惯。"},
                   {"研究,发现短视频改变了阅读习惯。"},
                   {"研究，发现短视频改变了阅读习惯。"}},
        punct_case{"colon",
                   {"主要做法如下:一是加强监管。"},
                   {"主要做法如下:一是加强监管。"},
                   {"主要做法如下：一是加强监管。"}},
        punct_case{"semicolon", {"研究;发现二者相关。"}, {"研究;发现二者相关。"}, {"研究；发现二者相关。"}},
        punct_case{"question_mark_ends_its_own_sentence", {"为什么?因为用户需要陪伴。"}, {"为什么?"}, {"为什么？"}},
        punct_case{
            "space_after_the_mark_goes", {"研究, 发现用户增长。"}, {"研究, 发现用户增长。"}, {"研究，发现用户增长。"}},
        punct_case{"digit_after_chinese",
                   {"调查始于春季,2021 年结束。"},
                   {"调查始于春季,2021 年结束。"},
                   {"调查始于春季，2021 年结束。"}},
        punct_case{"colon_ending_the_paragraph", {"主要包括以下方面:"}, {"主要包括以下方面:"}, {"主要包括以下方面："}},
        punct_case{"after_a_closing_quote",
                   {"所谓“媒介化”,即媒介逻辑渗入社会。"},
                   {"所谓“媒介化”,即媒介逻辑渗入社会。"},
                   {"所谓“媒介化”，即媒介逻辑渗入社会。"}},
        punct_case{"two_marks_one_finding", {"首先,其次;最后。"}, {"首先,其次;最后。"}, {"首先，其次；最后。"}},
        punct_case{"only_the_misplaced_mark_changes",
                   {"全国共有1,000家媒体,覆盖城乡。"},
                   {"全国共有1,000家媒体,覆盖城乡。"},
                   {"全国共有1,000家媒体，覆盖城乡。"}},
        // Half-width marks that belong where they are.
        punct_case{"thousands_separator", {"全市共有 1,000 家媒体。"}, {}, {}},
        punct_case{"clock_time", {"会议于 10:30 开始。"}, {}, {}},
        punct_case{"english_title", {"他引用了“Media, Culture & Society”一文。"}, {}, {}},
        punct_case{"url", {"数据来自 http://data.example.cn/a,b 网站。"}, {}, {}},
        punct_case{"latin_before", {"本文使用 SPSS,分析数据。"}, {}, {}},
        punct_case{"latin_after", {"分析使用了:SPSS 软件。"}, {}, {}},
        punct_case{"brackets_are_the_bracket_rule", {"研究(2020)发现用户增长。"}, {}, {}},
        punct_case{"reference_list", {"参考文献", "[1] 张三,李四. 新媒体研究[J]. 新闻大学,2020,3(2):1-9."}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(punct_halfwidth, title_and_advice_name_each_mark_once) {
    const auto out = run_family(phase, doc_of({"首先,其次,再次;最后。"}));
    ASSERT_EQ(out.findings.size(), 1u);
    EXPECT_EQ(out.findings[0].title, "中文之间用了半角「, ;」");
    EXPECT_EQ(out.findings[0].advice, "把半角「, ;」改为全角「， ；」。");
}

class bracket_cases : public ::testing::TestWithParam<punct_case> {};

TEST_P(bracket_cases, flags_unpaired_and_mixed_width_brackets_and_quotes) {
    const auto& c = GetParam();
    const auto out = run_family(phase, doc_of(c.paragraphs));
    EXPECT_EQ(quotes_of(out, "bracket-unpaired"), c.quotes);
    EXPECT_EQ(rewrites_of(out, "bracket-unpaired"), c.rewrites);
}

INSTANTIATE_TEST_SUITE_P(
    table, bracket_cases,
    ::testing::Values(
        punct_case{"unclosed_bracket",
                   {"本研究（基于问卷发现用户偏好短视频。"},
                   {"本研究（基于问卷发现用户偏好短视频。"},
                   {std::nullopt}},
        // Other languages pair their marks by their own customs.
        punct_case{"german_quotes_left_alone", {"Das Unternehmen hat „Förderung“ beantragt (siehe Anlage."}, {}, {}},
        punct_case{"unopened_bracket",
                   {"本研究基于问卷）发现用户偏好短视频。"},
                   {"本研究基于问卷）发现用户偏好短视频。"},
                   {std::nullopt}},
        punct_case{"full_open_half_close",
                   {"本研究（基于问卷)发现用户偏好短视频。"},
                   {"本研究（基于问卷)发现用户偏好短视频。"},
                   {"本研究（基于问卷）发现用户偏好短视频。"}},
        punct_case{"half_open_full_close",
                   {"本研究(基于问卷）发现用户偏好短视频。"},
                   {"本研究(基于问卷）发现用户偏好短视频。"},
                   {"本研究（基于问卷）发现用户偏好短视频。"}},
        punct_case{"mixed_around_latin_has_no_rewrite",
                   {"本研究使用（SPSS)软件。"},
                   {"本研究使用（SPSS)软件。"},
                   {std::nullopt}},
        punct_case{"unclosed_title_mark", {"《新闻学概论是经典教材。"}, {"《新闻学概论是经典教材。"}, {std::nullopt}},
        punct_case{"unopened_lenticular", {"相关数据见附录】。"}, {"相关数据见附录】。"}, {std::nullopt}},
        punct_case{
            "unclosed_quote_quotes_its_sentence", {"他说：“第一点。第二点。"}, {"他说：“第一点。"}, {std::nullopt}},
        punct_case{"unopened_quote", {"这是我们的责任”。"}, {"这是我们的责任”。"}, {std::nullopt}},
        // Pairs that are complete, and marks that pair with nothing by design.
        punct_case{"balanced_nesting", {"参见（《传播学概论》）一书。"}, {}, {}},
        punct_case{"half_width_pair", {"张三(2020)发现用户增长。"}, {}, {}},
        punct_case{"list_number_opens_paragraph", {"1) 政府层面要加强监管。"}, {}, {}},
        punct_case{"full_width_list_number", {"1）政府层面要加强监管。"}, {}, {}},
        punct_case{"letter_list_number", {"a) 政府层面要加强监管。"}, {}, {}},
        punct_case{"inline_list_items", {"主要包括：1) 政府；2) 市场；3) 社会。"}, {}, {}},
        punct_case{"quote_closing_in_the_next_sentence", {"他说：“第一点。第二点。”"}, {}, {}},
        punct_case{"quotation_of_several_paragraphs", {"他写道：“第一段。", "“第二段。”"}, {}, {}},
        punct_case{"reference_list", {"参考文献", "[1] 张三. 新媒体（研究[J]. 新闻大学, 2020(3): 1-9."}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(bracket_unpaired, title_names_the_missing_partner_and_advice_the_mark) {
    const auto out = run_family(phase, doc_of({"本研究（基于问卷发现用户偏好短视频。", "张三(2020)发现)用户增长。"}));
    ASSERT_EQ(out.findings.size(), 2u);
    EXPECT_EQ(out.findings[0].title, "「（」没有对应的「）」");
    EXPECT_EQ(out.findings[0].advice, "补齐或改正「（」，使括号、引号成对且全半角一致。");
    EXPECT_EQ(out.findings[1].title, "「)」前面没有对应的「(」");
}

}  // namespace
}  // namespace review::testing
