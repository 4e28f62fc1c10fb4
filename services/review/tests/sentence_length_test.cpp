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

TEST_P(sentence_length_cases, flags_only_sentences_over_eighty_reading_units) {
    const auto& c = GetParam();
    const auto out = run_family("检查句子长度", doc_of({"第一章 绪论", c.paragraph}));
    EXPECT_EQ(out.findings.size(), c.flagged) << c.paragraph;
}

INSTANTIATE_TEST_SUITE_P(
    table, sentence_length_cases,
    ::testing::Values(length_case{"exactly_eighty", han(80) + "。", 0}, length_case{"eighty_one", han(81) + "。", 1},
                      // Closing quotes and doubled marks are not counted as characters of the sentence.
                      length_case{"eighty_with_closing_quote", "“" + han(79) + "。”", 0},
                      length_case{"two_short_sentences", han(50) + "。" + han(50) + "！", 0},
                      length_case{"second_of_two_is_long", han(10) + "？" + han(90) + "。", 1},
                      // A half-width full stop is part of numbers and abbreviations, not a sentence end…
                      length_case{"decimal_points_do_not_split", han(40) + "1.5" + han(40) + "。", 1},
                      // …but between two Chinese sentences it ends the first.
                      length_case{"halfwidth_stop_between_chinese_splits", han(50) + "." + han(50) + "。", 0},
                      // So it does after a closing quote or bracket, full- or half-width.
                      length_case{"halfwidth_stop_after_closing_quote", "“" + han(48) + "”." + han(50) + "。", 0},
                      length_case{"halfwidth_stop_after_closing_bracket", han(45) + "（注）." + han(50) + "。", 0},
                      length_case{"halfwidth_stop_after_halfwidth_bracket", han(45) + "(注)." + han(50) + "。", 0},
                      length_case{"halfwidth_stop_after_book_title", han(45) + "《书》." + han(50) + "。", 0},
                      // A line break inside a paragraph ends the line's sentence.
                      length_case{"line_break_ends_a_sentence", han(50) + "\n" + han(50), 0},
                      length_case{"vertical_tab_break_ends_a_sentence", han(50) + "\v" + han(50) + "。", 0},
                      length_case{"long_line_before_a_break_still_long", han(85) + "\n" + han(10), 1},
                      length_case{"no_terminator_at_end", han(85), 1},
                      length_case{"spaces_not_counted", "  " + han(80) + "  。", 0},
                      // A Latin word or a number is one unit, as a reader reads it, not one per letter.
                      length_case{"latin_words_count_once", han(70) + "recommendation algorithm 2024" + "。", 0},
                      // The abstract's label and a part label are not part of the sentence; a keyword line is no prose.
                      length_case{"abstract_label_not_counted", "摘要：" + han(80) + "。", 0},
                      length_case{"part_label_not_counted", "结果：" + han(80) + "。", 0},
                      length_case{"keyword_line_not_measured", "关键词：" + han(20) + "；" + han(20) + "；" + han(50),
                                  0},
                      // English passages (an English abstract, a quotation) follow other norms.
                      length_case{"english_sentence_not_measured",
                                  "This study examines how recommendation algorithms shape the news diets of young "
                                  "adults on short video platforms.",
                                  0},
                      length_case{"chinese_with_some_english_measured",
                                  han(70) + "TikTok 与 Douyin 的 recommendation 机制" + han(10) + "。", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(sentence_length, headings_captions_and_references_are_not_prose) {
    const auto out = run_family("检查句子长度", doc_of({"第一章 " + han(90), "图 1-1 " + han(90), "参考文献",
                                                        "[1] 张三. " + han(90) + "[J]. 新闻大学, 2020, 3(2): 1-9."}));
    EXPECT_TRUE(out.findings.empty());
}

TEST(sentence_length, rewrite_splits_at_the_comma_nearest_the_middle_where_the_second_part_has_its_subject) {
    const std::string sentence = han(45) + "，这" + han(4) + "，" + han(40) + "。";
    const auto out = run_family("检查句子长度", doc_of({sentence}));
    ASSERT_EQ(out.findings.size(), 1u);
    EXPECT_EQ(out.findings[0].quote, sentence);
    EXPECT_EQ(out.findings[0].rewrite, han(45) + "。这" + han(4) + "，" + han(40) + "。");
    EXPECT_EQ(out.findings[0].title, "单句长达 90 字（外文词、数字各计一字），读者难以一次读完");
}

TEST(sentence_length, no_rewrite_when_no_split_fits) {
    const auto out = run_family("检查句子长度", doc_of({han(83) + "，" + han(5) + "。", han(84) + "。"}));
    ASSERT_EQ(out.findings.size(), 2u);
    EXPECT_FALSE(out.findings[0].rewrite);
    EXPECT_FALSE(out.findings[1].rewrite);
}

// A rewrite that breaks the sentence is worse than none: no full stop inside
// brackets or quotes, no purpose, cause or condition clause cut from its main
// clause, no tail that opens with a connective.
struct unsafe_split_case {
    const char* name;
    std::string sentence;
};

class unsafe_splits : public ::testing::TestWithParam<unsafe_split_case> {};

TEST_P(unsafe_splits, gives_advice_and_no_rewrite) {
    const auto out = run_family("检查句子长度", doc_of({GetParam().sentence}));
    ASSERT_EQ(out.findings.size(), 1u);
    EXPECT_FALSE(out.findings[0].rewrite) << *out.findings[0].rewrite;
}

INSTANTIATE_TEST_SUITE_P(
    table, unsafe_splits,
    ::testing::Values(
        unsafe_split_case{"comma_inside_brackets", han(30) + "（" + han(20) + "，" + han(20) + "）" + han(25) + "。"},
        unsafe_split_case{"comma_inside_quotes", han(30) + "“" + han(20) + "，" + han(20) + "”" + han(25) + "。"},
        unsafe_split_case{"purpose_clause", "为了" + han(43) + "，" + han(45) + "。"},
        unsafe_split_case{"cause_clause", "由于" + han(43) + "，" + han(45) + "。"},
        unsafe_split_case{"condition_clause", "如果" + han(43) + "，" + han(45) + "。"},
        unsafe_split_case{"on_the_basis_of", "在" + han(40) + "的基础上，" + han(45) + "。"},
        unsafe_split_case{"tail_opens_with_connective", han(45) + "，从而" + han(43) + "。"},
        // Chinese clauses share their subject: a second part without its own is a fragment.
        unsafe_split_case{"tail_without_its_own_subject", han(45) + "，提出了" + han(43) + "。"},
        unsafe_split_case{"tail_opening_with_an_adverb_not_a_subject", han(45) + "，其次" + han(43) + "。"},
        // A list stays whole: items after a colon, items between semicolons, a 、-list across the comma.
        unsafe_split_case{"list_after_a_colon", han(20) + "：" + han(25) + "，这" + han(43) + "。"},
        unsafe_split_case{"items_between_semicolons", han(30) + "；" + han(20) + "，这" + han(38) + "。"},
        unsafe_split_case{"dun_list_across_the_comma",
                          han(40) + "、" + han(4) + "，这" + han(3) + "、" + han(40) + "。"},
        // A subordinate clause anywhere before the split still needs its main clause.
        unsafe_split_case{"concessive_clause_before_the_split",
                          han(20) + "，虽然" + han(23) + "，这" + han(40) + "。"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace review::testing
