#include <gtest/gtest.h>

#include "test_support.hpp"

namespace review::testing {
namespace {

constexpr std::string_view phase = "核对引用标注";

std::string entry(int n) {
    return "[" + std::to_string(n) + "] 作者" + std::to_string(n) + ". 新闻研究" + std::to_string(n) +
           "[J]. 新闻大学, 2020, 35(3): 1-9.";
}

// A chapter of body paragraphs followed by a list numbered 1..count.
document paper(const std::vector<std::string>& body, int count) {
    std::vector<std::string> texts = {"第一章 绪论"};
    texts.insert(texts.end(), body.begin(), body.end());
    texts.push_back("参考文献");
    for (int n = 1; n <= count; ++n) texts.push_back(entry(n));
    return doc_of(texts);
}

std::vector<std::string> titles_of(const rule_output& out, std::string_view rule_id) {
    std::vector<std::string> titles;
    for (const auto& f : out.findings)
        if (f.rule->id == rule_id) titles.push_back(f.title);
    return titles;
}

struct dangling_case {
    const char* name;
    std::string sentence;
    int entries;
    std::vector<std::string> titles;
};

class dangling_cases : public ::testing::TestWithParam<dangling_case> {};

TEST_P(dangling_cases, flags_markers_pointing_past_the_list_and_only_those) {
    const auto& c = GetParam();
    const auto out = run_family(phase, paper({c.sentence}, c.entries));
    EXPECT_EQ(titles_of(out, "citation-dangling"), c.titles) << c.sentence;
}

std::vector<std::string> cites(std::string numbers) { return {"正文引用的 [" + numbers + "] 在参考文献表中找不到"}; }

INSTANTIATE_TEST_SUITE_P(
    table, dangling_cases,
    ::testing::Values(dangling_case{"last_entry", "已有研究讨论过媒介信任[3]。", 3, {}},
                      dangling_case{"one_past_the_end", "已有研究讨论过媒介信任[4]。", 3, cites("4")},
                      dangling_case{"comma_list", "已有研究讨论过媒介信任[3,5]。", 4, cites("5")},
                      dangling_case{"comma_list_with_space", "已有研究讨论过媒介信任[3, 5]。", 4, cites("5")},
                      dangling_case{"full_width_comma", "已有研究讨论过媒介信任[3，5]。", 4, cites("5")},
                      dangling_case{"range", "已有研究讨论过媒介信任[3-5]。", 4, cites("5")},
                      dangling_case{"range_en_dash", "已有研究讨论过媒介信任[3–5]。", 4, cites("5")},
                      dangling_case{"range_inside_list", "已有研究讨论过媒介信任[3–5]。", 5, {}},
                      dangling_case{"range_written_as_two_markers", "已有研究讨论过媒介信任[3]-[6]。", 5, cites("6")},
                      dangling_case{"full_width_brackets", "已有研究讨论过媒介信任［6］。", 5, cites("6")},
                      dangling_case{"tortoise_shell_brackets", "已有研究讨论过媒介信任〔6〕。", 5, cites("6")},
                      dangling_case{"two_markers_one_sentence", "张三[6]和李四[7]都讨论过媒介信任。", 5, cites("6, 7")},
                      dangling_case{"type_marker_is_no_citation", "文献类型标识[J]表示期刊。", 5, {}},
                      dangling_case{"year_in_brackets_is_no_citation", "这一政策出台于[2020]年。", 30, {}},
                      dangling_case{"date_in_brackets_is_no_citation", "访问日期记为[2020-01-01]。", 30, {}},
                      dangling_case{"number_past_a_long_list", "已有研究讨论过媒介信任[45]。", 30, cites("45")},
                      dangling_case{"figure_number", "各省分布如图[6]所示。", 5, {}},
                      dangling_case{"equation_number", "代入式[6]可得估计值。", 5, {}},
                      // Words that merely end in 式, 表 or 图 are followed by real citations.
                      dangling_case{"citation_after_fangshi", "算法改变了获取新闻的方式[6]。", 5, cites("6")},
                      dangling_case{"citation_after_fabiao", "相关成果已经发表[6]。", 5, cites("6")},
                      dangling_case{"citation_after_yitu", "平台的商业意图[6]值得警惕。", 5, cites("6")},
                      dangling_case{"interval", "量表得分在[1, 7]之间。", 5, {}},
                      dangling_case{"zero_is_no_citation", "概率取值[0,1]。", 5, {}},
                      // A bracket at a paragraph's start labels a list item.
                      dangling_case{"list_label_at_paragraph_start", "[6] 第六项措施是加强媒介素养教育。", 5, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(citations, dangling_finding_quotes_the_citing_sentence) {
    const auto out = run_family(phase, paper({"第一句没有引用。张三认为媒介信任正在下降[1][9]。第三句[2-3]。"}, 3));
    ASSERT_EQ(out.findings.size(), 1u);
    EXPECT_EQ(out.findings[0].quote, "张三认为媒介信任正在下降[1][9]。");
    EXPECT_EQ(out.findings[0].paragraph, 1u);
    EXPECT_FALSE(out.findings[0].rewrite);
}

TEST(citations, number_missing_from_a_gapped_list_is_dangling) {
    const auto doc = doc_of({"第一章 绪论", "研究[1][2][3]。", "参考文献", entry(1), entry(2), entry(4)});
    const auto out = run_family(phase, doc);
    EXPECT_EQ(titles_of(out, "citation-dangling"), cites("3"));
    EXPECT_EQ(titles_of(out, "reference-uncited"), std::vector<std::string>{"参考文献 [4] 在正文中没有被引用"});
}

struct uncited_case {
    const char* name;
    std::vector<std::string> body;
    int entries;
    std::vector<std::string> uncited;  // the quoted entries
};

class uncited_cases : public ::testing::TestWithParam<uncited_case> {};

TEST_P(uncited_cases, flags_entries_no_marker_points_to) {
    const auto& c = GetParam();
    const auto out = run_family(phase, paper(c.body, c.entries));
    EXPECT_EQ(quotes_of(out, "reference-uncited"), c.uncited);
}

INSTANTIATE_TEST_SUITE_P(
    table, uncited_cases,
    ::testing::Values(uncited_case{"all_cited", {"研究[1]。", "研究[2][3]。"}, 3, {}},
                      uncited_case{"middle_entry_uncited", {"研究[1]。", "研究[3]。"}, 3, {entry(2)}},
                      uncited_case{"range_covers_entries", {"研究[1]。", "研究[2-4]。"}, 4, {}},
                      uncited_case{"range_written_as_two_markers", {"研究[1]-[3]。"}, 3, {}},
                      uncited_case{"comma_list_skips_one", {"研究[1, 3]。"}, 3, {entry(2)}},
                      uncited_case{
                          "year_in_brackets_cites_nothing", {"研究[1]。", "政策出台于[2020]年[3]。"}, 3, {entry(2)}},
                      // The list's own numbers are not citations of themselves.
                      uncited_case{"entry_numbers_do_not_count", {"研究[1]。"}, 2, {entry(2)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(citations, uncited_finding_sits_on_the_entry) {
    const auto out = run_family(phase, paper({"研究[1]。"}, 2));
    ASSERT_EQ(out.findings.size(), 1u);
    EXPECT_EQ(out.findings[0].paragraph, 4u);
    EXPECT_EQ(out.findings[0].title, "参考文献 [2] 在正文中没有被引用");
}

TEST(citations, author_year_body_gives_one_dropped_note_not_uncited_findings) {
    const auto out = run_family(phase, paper({"张三（2020）认为媒介信任正在下降。"}, 3));
    EXPECT_TRUE(out.findings.empty());
    ASSERT_EQ(out.dropped.size(), 1u);
    EXPECT_EQ(out.dropped[0].rule->id, "reference-uncited");
}

TEST(citations, markers_without_a_reference_list_are_dropped_not_flagged) {
    const auto out = run_family(phase, doc_of({"第一章 绪论", "研究表明[1]。", "另有研究[2]。"}));
    EXPECT_TRUE(out.findings.empty());
    ASSERT_EQ(out.dropped.size(), 1u);
    EXPECT_EQ(out.dropped[0].rule->id, "citation-dangling");
    EXPECT_EQ(out.dropped[0].quote, "研究表明[1]。");
}

TEST(citations, unnumbered_list_is_not_matched_against_markers) {
    const auto doc =
        doc_of({"第一章 绪论", "研究表明[5]。", "参考文献", "张三, 2020. 新闻研究[J]. 新闻大学, 35(3): 1-9.",
                "李四, 2019. 传播研究[J]. 现代传播, 41(2): 3-8."});
    const auto out = run_family(phase, doc);
    EXPECT_TRUE(out.findings.empty());
    EXPECT_EQ(out.dropped.size(), 1u);
}

// Word's automatic numbering never reaches the text: entries in GB/T 7714 order
// without numbers are matched by their place in the list, and the review says so.
TEST(citations, list_numbered_by_word_is_matched_in_order) {
    const auto doc =
        doc_of({"第一章 绪论", "研究表明[1]，另有研究[3]。", "参考文献",
                "张三. 新闻研究[J]. 新闻大学, 2020, 35(3): 1-9.", "李四. 传播研究[J]. 现代传播, 2019, 41(2): 3-8."});
    const auto out = run_family(phase, doc);
    EXPECT_EQ(titles_of(out, "citation-dangling"), cites("3"));
    EXPECT_EQ(quotes_of(out, "reference-uncited"),
              std::vector<std::string>{"李四. 传播研究[J]. 现代传播, 2019, 41(2): 3-8."});
    EXPECT_EQ(out.notices.size(), 1u);
}

// Templates space the heading out and some journals number entries 〔1〕 or （1）.
TEST(citations, spaced_heading_and_other_entry_brackets_are_read_as_a_numbered_list) {
    for (const std::string open_close : {"〔〕", "（）"}) {
        const auto open = open_close.substr(0, 3), close = open_close.substr(3);
        const auto doc = doc_of({"第一章 绪论", "研究表明[1][4]。", "参　考　文　献",
                                 open + "1" + close + "张三. 新闻研究[J]. 新闻大学, 2020, 35(3): 1-9.",
                                 open + "2" + close + "李四. 传播研究[J]. 现代传播, 2019, 41(2): 3-8."});
        const auto out = run_family(phase, doc);
        EXPECT_EQ(titles_of(out, "citation-dangling"), cites("4")) << open_close;
        EXPECT_EQ(titles_of(out, "reference-uncited"), std::vector<std::string>{"参考文献 [2] 在正文中没有被引用"})
            << open_close;
        EXPECT_TRUE(out.notices.empty());
    }
}

TEST(citations, no_list_and_no_markers_says_nothing) {
    const auto out = run_family(phase, doc_of({"第一章 绪论", "正文没有引用。"}));
    EXPECT_TRUE(out.findings.empty());
    EXPECT_TRUE(out.dropped.empty());
}

}  // namespace
}  // namespace review::testing
