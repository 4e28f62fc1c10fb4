#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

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

// A numbered list the text never cites by number is uncited entry by entry:
// a name and year in the sentence that match no entry cite none of them.
TEST(citations, numbered_list_cited_nothing_by_number_flags_every_entry) {
    const auto out = run_family(phase, paper({"张三（2020）认为媒介信任正在下降。"}, 3));
    EXPECT_EQ(quotes_of(out, "reference-uncited"), (std::vector<std::string>{entry(1), entry(2), entry(3)}));
    EXPECT_TRUE(out.dropped.empty());
    EXPECT_TRUE(titles_of(out, "citation-system-mixed").empty());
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

// ---- 著者-出版年制 ----

const std::vector<std::string> author_year_list = {
    "张三. 2020. 媒介信任研究[J]. 新闻大学, 35(3): 1-9.",
    "李四, 王五. 2019a. 算法推荐与新闻分发[J]. 现代传播, 41(2): 3-8.",
    "李四. 2019b. 平台治理[M]. 北京: 商务印书馆.",
    "Brown A, Green B, White C. 2018. Media effects[M]. London: Routledge.",
    "Smith J, Lee K. 2020. Trust in news[J]. Journalism, 21(3): 1-9.",
};

// Every entry cited once, so a case's own sentence is all that can go wrong.
const std::vector<std::string> citing_every_entry = {
    "已有研究讨论过媒介信任（张三，2020）。",
    "算法推荐改变了分发（李四 等，2019a），平台治理随之变化（李四，2019b）。",
    "Media effects were reviewed (Brown et al., 2018) and trust measured (Smith & Lee, 2020).",
};

document author_year_paper(const std::vector<std::string>& body, const std::vector<std::string>& list) {
    std::vector<std::string> texts = {"第一章 绪论"};
    texts.insert(texts.end(), body.begin(), body.end());
    texts.push_back("参考文献");
    texts.insert(texts.end(), list.begin(), list.end());
    return doc_of(texts);
}

struct author_year_case {
    const char* name;
    std::string sentence;
    std::vector<std::string> unmatched;  // the finding titles
};

class author_year_cases : public ::testing::TestWithParam<author_year_case> {};

TEST_P(author_year_cases, matches_each_citation_to_an_entry_by_first_author_and_year) {
    const auto& c = GetParam();
    auto body = citing_every_entry;
    body.push_back(c.sentence);
    const auto out = run_family(phase, author_year_paper(body, author_year_list));
    EXPECT_EQ(titles_of(out, "citation-unmatched"), c.unmatched) << c.sentence;
    EXPECT_EQ(titles_of(out, "reference-uncited-author-year"), std::vector<std::string>{}) << c.sentence;
    EXPECT_EQ(titles_of(out, "citation-system-mixed"), std::vector<std::string>{}) << c.sentence;
}

std::vector<std::string> unmatched(const std::string& citation) {
    return {"正文引用的「" + citation + "」在参考文献表中找不到（GB/T 7714-2015 第 10.2.1 条）"};
}

INSTANTIATE_TEST_SUITE_P(
    table, author_year_cases,
    ::testing::Values(
        author_year_case{"chinese_brackets", "这一判断（张三，2020）被广泛引用。", {}},
        author_year_case{"name_in_the_sentence", "张三（2020）认为信任正在下降。", {}},
        author_year_case{"chinese_et_al", "算法影响分发（李四 等，2019a）。", {}},
        author_year_case{"page_after_the_year", "这一判断（张三，2020：35）被广泛引用。", {}},
        author_year_case{"several_in_one_bracket", "已有研究（李四，2019b；张三，2020）讨论过。", {}},
        author_year_case{"english_comma", "Trust declined (Smith, 2020).", {}},
        author_year_case{"english_two_authors", "Trust declined (Smith & Lee, 2020).", {}},
        author_year_case{"english_et_al_in_the_sentence", "Brown et al. (2018) reviewed media effects.", {}},
        author_year_case{"english_page", "Effects are small (Brown et al., 2018, p. 35).", {}},
        author_year_case{"english_semicolon", "Both agree (Brown, 2018; Smith, 2020).", {}},
        author_year_case{"full_width_english", "这一结论（Smith，2020）得到验证。", {}},
        author_year_case{"no_such_author", "信任正在下降（赵六，2020）。", unmatched("赵六，2020")},
        author_year_case{"wrong_year", "信任正在下降（张三，2021）。", unmatched("张三，2021")},
        author_year_case{"english_no_such_author", "Trust declined (Jones, 2020).", unmatched("Jones，2020")},
        author_year_case{"english_name_in_the_sentence", "Jones (2021) disagrees.", unmatched("Jones，2021")},
        author_year_case{"unmatched_in_a_shared_bracket", "已有研究（张三，2020；赵六，2018）讨论过。",
                         unmatched("赵六，2018")},
        // Parentheses that hold no citation.
        author_year_case{"year_with_nian", "这一政策出台（2020年）后效果明显。", {}},
        author_year_case{"table_pointer", "结果见下文（见表1）。", {}},
        author_year_case{"statistic", "差异显著（p<0.05，N=2020）。", {}},
        author_year_case{"title_with_year", "《新闻传播学科发展报告（2020）》指出了问题。", {}},
        author_year_case{"label_with_colon", "数据来自统计（数据来源：国家统计局，2020）。", {}},
        author_year_case{"phrase_without_comma", "数据更新（截至2020）。", {}},
        author_year_case{"long_phrase_before_the_year", "数据（根据官方公布的统计，2020）。", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(citations, author_year_entry_nobody_cites_is_flagged_by_name) {
    const auto out = run_family(phase, author_year_paper({citing_every_entry[0]}, author_year_list));
    const auto quotes = quotes_of(out, "reference-uncited-author-year");
    EXPECT_EQ(quotes, (std::vector<std::string>{author_year_list[1], author_year_list[2], author_year_list[3],
                                                author_year_list[4]}));
}

TEST(citations, author_year_list_with_no_citation_at_all_flags_every_entry) {
    const auto out = run_family(phase, author_year_paper({"正文没有任何引用。"}, author_year_list));
    EXPECT_EQ(quotes_of(out, "reference-uncited-author-year").size(), author_year_list.size());
}

// In a paper citing by number, a Latin word before a year is a place or a
// name in passing, not a citation of a missing entry.
TEST(citations, latin_word_before_a_year_in_a_numbered_paper_is_no_citation) {
    const auto out = run_family(phase, paper({"研究[1]。", "疫情在 China (2020) 暴发后[2]。", "研究[3]。"}, 3));
    EXPECT_TRUE(titles_of(out, "citation-unmatched").empty());
    EXPECT_TRUE(titles_of(out, "citation-system-mixed").empty());
}

TEST(citations, mixing_the_two_systems_is_one_finding) {
    const auto out = run_family(
        phase, paper({"研究[1]。", "已有研究（张三，2020）讨论过。", "另有研究（李四，2019）。", "研究[2][3]。"}, 3));
    EXPECT_EQ(titles_of(out, "citation-system-mixed"),
              std::vector<std::string>{"正文混用了顺序编码制和著者-出版年制（GB/T 7714-2015 第 10 条）"});
}

// The thesis a new user tried: "(Smith, 2020)" twenty-one times, no Smith in
// the list, and thirty numbered entries nobody cites by number.
document smith_paper() {
    std::vector<std::string> body;
    for (int k = 0; k < 21; ++k) body.push_back("第" + std::to_string(k + 1) + "段讨论了信任问题 (Smith, 2020)。");
    return paper(body, 30);
}

TEST(citations, smith_cited_21_times_with_no_smith_and_30_uncited_entries_is_found) {
    const auto out = run_family(phase, smith_paper());
    EXPECT_EQ(titles_of(out, "citation-system-mixed").size(), 1u);
    ASSERT_EQ(titles_of(out, "citation-unmatched"), unmatched("Smith，2020"));
    const auto it = std::find_if(out.findings.begin(), out.findings.end(),
                                 [](const finding& f) { return f.rule->id == "citation-unmatched"; });
    EXPECT_NE(it->advice.find("共 21 处"), std::string::npos) << it->advice;
    EXPECT_EQ(quotes_of(out, "reference-uncited").size(), 30u);
}

TEST(citations, smith_paper_does_not_keep_full_marks_for_its_references) {
    const auto doc = smith_paper();
    review_input input{
        &doc, &shipped_pack(), shipped_assets().find_baseline("t2-master", "1.0.0"), default_context(), {}};
    ASSERT_NE(input.base, nullptr);
    const auto result = run_review(input);
    for (const auto& d : result["dimensions"])
        if (d["name"] == "文献综述") {
            EXPECT_LT(d["score"].get<double>(), 15.0) << d.dump();
            std::printf("[figures] the (Smith, 2020) paper: 文献综述 %.1f of 20\n", d["score"].get<double>());
        }
}

// ---- order of first citation ----

struct order_case {
    const char* name;
    std::vector<std::string> body;
    int entries;
    std::vector<std::string> titles;
    std::string count;  // "共 {count} 条" in the advice
};

class order_cases : public ::testing::TestWithParam<order_case> {};

TEST_P(order_cases, entry_numbers_follow_the_order_of_first_citation) {
    const auto& c = GetParam();
    const auto out = run_family(phase, paper(c.body, c.entries));
    EXPECT_EQ(titles_of(out, "citation-order"), c.titles);
    for (const auto& f : out.findings)
        if (f.rule->id == "citation-order") {
            EXPECT_NE(f.advice.find("共 " + c.count + " 条"), std::string::npos);
        }
}

std::vector<std::string> order_title(int number, int expected) {
    return {"参考文献的编号没有按首次引用的顺序排列：[" + std::to_string(number) + "] 先于 [" +
            std::to_string(expected) + "] 被首次引用（GB/T 7714-2015 第 10.1.1 条）"};
}

INSTANTIATE_TEST_SUITE_P(
    table, order_cases,
    ::testing::Values(order_case{"in_order", {"研究[1]。", "研究[2][3]。", "再次引用[1]。"}, 3, {}, ""},
                      order_case{"range_in_order", {"研究[1-3]。"}, 3, {}, ""},
                      order_case{"list_inside_one_bracket", {"研究[3,1,2]。"}, 3, {}, ""},
                      order_case{"second_first", {"研究[2]。", "研究[1]。"}, 2, order_title(2, 1), "2"},
                      order_case{"one_jumps_ahead", {"研究[1]。", "研究[3]。", "研究[2]。"}, 3, order_title(3, 2), "2"},
                      order_case{
                          "late_paragraph", {"研究[1][2]。", "研究[5]。", "研究[3][4]。"}, 5, order_title(5, 3), "3"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- which system ----

TEST(citations, unnumbered_list_and_no_citation_says_what_was_not_checked) {
    const auto doc =
        doc_of({"第一章 绪论", "正文没有任何引用。", "参考文献", "张三. 新闻研究[J]. 新闻大学, 2020, 35(3): 1-9.",
                "李四. 传播研究[J]. 现代传播, 2019, 41(2): 3-8."});
    const auto out = run_family(phase, doc);
    EXPECT_TRUE(out.findings.empty());
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_NE(out.notices[0].find("未核对引用与参考文献表的对应"), std::string::npos);
    ASSERT_EQ(out.unassessed.size(), 1u);
    EXPECT_EQ(out.unassessed[0].first, "文献综述");
}

TEST(citations, unchecked_references_never_get_full_marks) {
    const auto doc =
        doc_of({"第一章 绪论", "正文没有任何引用。", "参考文献", "张三. 新闻研究[J]. 新闻大学, 2020, 35(3): 1-9.",
                "李四. 传播研究[J]. 现代传播, 2019, 41(2): 3-8."});
    review_input input{
        &doc, &shipped_pack(), shipped_assets().find_baseline("t2-master", "1.0.0"), default_context(), {}};
    const auto result = run_review(input);
    for (const auto& d : result["dimensions"])
        if (d["name"] == "文献综述") {
            EXPECT_EQ(d["assessed"], false);
            // Left out of the score rather than given marks for what was not checked.
            EXPECT_TRUE(d["score"].is_null());
        }
}

// ---- author–year list order ----

struct list_order_case {
    const char* name;
    std::vector<std::string> list;
    std::string title;  // empty: in order
};

class list_order_cases : public ::testing::TestWithParam<list_order_case> {};

TEST_P(list_order_cases, author_year_list_is_grouped_by_language_then_author_then_year) {
    const auto& c = GetParam();
    const auto doc = author_year_paper({"正文。"}, c.list);
    const auto out = run_family(phase, doc);
    const auto titles = titles_of(out, "reference-order");
    EXPECT_EQ(titles, c.title.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.title});
}

INSTANTIATE_TEST_SUITE_P(
    table, list_order_cases,
    ::testing::Values(
        list_order_case{"in_order", author_year_list, ""},
        // Chinese names may run by pinyin or by strokes: their order is not judged.
        list_order_case{"chinese_any_order",
                        {"李四. 2019. 平台治理[M]. 北京: 商务印书馆.", "张三. 2020. 媒介信任[J]. 新闻大学, 35(3): 1-9.",
                         "王五. 2018. 传播学[M]. 北京: 商务印书馆."},
                        ""},
        list_order_case{
            "western_out_of_alphabet",
            {"Smith J. 2020. Trust[J]. Journalism, 21(3): 1-9.", "Brown A. 2018. Effects[M]. London: Routledge.",
             "Cole D. 2019. News[M]. London: Routledge."},
            "参考文献表没有按著者字顺排列：「Brown A. 2018. Effects[M…」排错了位置（GB/T 7714-2015 第 9.2 条）"},
        list_order_case{"language_groups_split",
                        {"张三. 2020. 媒介信任[J]. 新闻大学, 35(3): 1-9.",
                         "Brown A. 2018. Effects[M]. London: Routledge.", "李四. 2019. 平台治理[M]. 北京: 商务印书馆."},
                        "参考文献表没有按文种集中排列：「李四. 2019. 平台治理[M]. 北京: 商…」排错了位置（GB/T "
                        "7714-2015 第 9.2 条）"},
        list_order_case{"same_author_years_backwards",
                        {"张三. 2021. 媒介信任[J]. 新闻大学, 35(3): 1-9.", "张三. 2019. 平台治理[M]. 北京: 商务印书馆.",
                         "李四. 2018. 传播学[M]. 北京: 商务印书馆."},
                        "参考文献表没有按出版年排列：「张三. 2019. 平台治理[M]. 北京: 商…」排错了位置（GB/T 7714-2015 "
                        "第 9.2 条）"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(citations, list_order_under_the_unchecked_edition_is_a_reminder) {
    auto ctx = default_context();
    ctx.report_format = "GB/T 7714-2025";
    const auto doc = author_year_paper(
        {"正文。"}, {"Smith J. 2020. Trust[J]. Journalism, 21(3): 1-9.",
                     "Brown A. 2018. Effects[M]. London: Routledge.", "Cole D. 2019. News[M]. London: Routledge."});
    const auto out = run_family(phase, doc, ctx);
    EXPECT_TRUE(titles_of(out, "reference-order").empty());
    ASSERT_EQ(titles_of(out, "reference-reminder").size(), 1u);
    EXPECT_TRUE(titles_of(out, "reference-reminder")[0].starts_with("提醒（不扣分）"));
}

}  // namespace
}  // namespace review::testing
