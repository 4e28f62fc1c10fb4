#include <gtest/gtest.h>

#include "test_support.hpp"

namespace review::testing {
namespace {

std::string han(std::size_t n) {
    std::string out;
    for (std::size_t k = 0; k < n; ++k) out += "研";
    return out;
}

struct length_case {
    const char* name;
    std::string paragraph;
    std::size_t flagged;
};

class sentence_length_cases : public ::testing::TestWithParam<length_case> {};

TEST_P(sentence_length_cases, flags_only_sentences_over_sixty_characters) {
    const auto& c = GetParam();
    const auto out = run_family("检查句子长度", doc_of({"第一章 绪论", c.paragraph}));
    EXPECT_EQ(out.findings.size(), c.flagged) << c.paragraph;
}

INSTANTIATE_TEST_SUITE_P(
    table, sentence_length_cases,
    ::testing::Values(length_case{"exactly_sixty", han(60) + "。", 0}, length_case{"sixty_one", han(61) + "。", 1},
                      // Closing quotes and doubled marks are not counted as characters of the sentence.
                      length_case{"sixty_with_closing_quote", "“" + han(59) + "。”", 0},
                      length_case{"two_short_sentences", han(40) + "。" + han(40) + "！", 0},
                      length_case{"second_of_two_is_long", han(10) + "？" + han(70) + "。", 1},
                      // A half-width full stop is part of numbers and abbreviations, not a sentence end.
                      length_case{"decimal_points_do_not_split", han(30) + "1.5" + han(30) + "。", 1},
                      length_case{"no_terminator_at_end", han(65), 1},
                      length_case{"spaces_not_counted", "  " + han(60) + "  。", 0},
                      // English passages (an English abstract, a quotation) follow other norms.
                      length_case{"english_sentence_not_measured",
                                  "This study examines how recommendation algorithms shape the news diets of young "
                                  "adults on short video platforms.",
                                  0},
                      length_case{"chinese_with_some_english_measured",
                                  han(40) + "TikTok 与 Douyin 的 recommendation 机制" + han(10) + "。", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(sentence_length, headings_captions_and_references_are_not_prose) {
    const auto out = run_family("检查句子长度", doc_of({"第一章 " + han(70), "图 1-1 " + han(70), "参考文献",
                                                        "[1] 张三. " + han(70) + "[J]. 新闻大学, 2020, 3(2): 1-9."}));
    EXPECT_TRUE(out.findings.empty());
}

TEST(sentence_length, rewrite_splits_at_the_comma_nearest_the_middle) {
    const std::string sentence = han(35) + "，" + han(5) + "，" + han(30) + "。";
    const auto out = run_family("检查句子长度", doc_of({sentence}));
    ASSERT_EQ(out.findings.size(), 1u);
    EXPECT_EQ(out.findings[0].quote, sentence);
    EXPECT_EQ(out.findings[0].rewrite, han(35) + "。" + han(5) + "，" + han(30) + "。");
    EXPECT_EQ(out.findings[0].title, "单句长达 72 字，读者难以一次读完");
}

TEST(sentence_length, no_rewrite_when_no_split_fits) {
    const auto out = run_family("检查句子长度", doc_of({han(63) + "，" + han(5) + "。", han(64) + "。"}));
    ASSERT_EQ(out.findings.size(), 2u);
    EXPECT_FALSE(out.findings[0].rewrite);
    EXPECT_FALSE(out.findings[1].rewrite);
}

}  // namespace
}  // namespace review::testing
