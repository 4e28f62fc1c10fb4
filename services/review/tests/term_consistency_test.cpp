#include <gtest/gtest.h>

#include "test_support.hpp"

namespace review {
std::unique_ptr<rule_family> make_term_consistency(const rule_pack&);
}

namespace review::testing {
namespace {

constexpr const char* phase = "核对术语一致";

struct variant_case {
    const char* name;
    std::vector<std::string> paragraphs;
    std::vector<std::string> flagged;  // quotes of the findings, in order
    std::size_t dropped = 0;
};

class term_variant_cases : public ::testing::TestWithParam<variant_case> {};

TEST_P(term_variant_cases, reports_each_minority_form_at_its_first_sentence) {
    const auto& c = GetParam();
    const auto out = run_family(phase, doc_of(c.paragraphs));
    EXPECT_EQ(quotes_of(out, "term-variant"), c.flagged);
    EXPECT_EQ(out.dropped.size(), c.dropped);
}

INSTANTIATE_TEST_SUITE_P(
    table, term_variant_cases,
    ::testing::Values(
        variant_case{
            "minority_form_flagged",
            {"第一章 绪论", "算法推荐改变了新闻分发。", "用户逐渐适应推荐算法的逻辑。本文关注算法推荐的影响。"},
            {"用户逐渐适应推荐算法的逻辑。"}},
        variant_case{"one_form_used_alone", {"推荐算法决定内容排序。", "推荐算法也有偏差。"}, {}},
        // The reference list quotes other authors' titles, not the author's wording.
        variant_case{"other_form_only_in_reference_list",
                     {"算法推荐改变了分发。", "参考文献", "[1] 张三. 推荐算法的伦理[J]. 新闻大学, 2020(3): 1-9."},
                     {}},
        // One each: the first listed form is preferred, whichever comes first in the text.
        variant_case{"tie_goes_to_first_listed_form", {"推荐算法先出现。", "算法推荐后出现。"}, {"推荐算法先出现。"}},
        variant_case{"other_form_only_inside_quotation_marks",
                     {"算法推荐是本文的对象。", "张三认为“推荐算法塑造了信息环境”。", "算法推荐仍在扩展。"},
                     {},
                     1},
        variant_case{"other_form_only_inside_straight_quotes",
                     {"算法推荐是本文的对象。", "张三认为\"推荐算法塑造了信息环境\"。"},
                     {},
                     1},
        // A quotation mark never closed does not hide the rest of the paragraph.
        variant_case{"unclosed_quotation_mark_ignored",
                     {"算法推荐是本文的对象。", "算法推荐仍在扩展。", "他说“这很重要，推荐算法正在改变分发。"},
                     {"他说“这很重要，推荐算法正在改变分发。"}},
        variant_case{"other_form_only_in_a_title",
                     {"算法推荐是本文的对象。", "《推荐算法与新闻伦理》一书讨论了这一问题。"},
                     {},
                     1},
        // Quoted uses do not count: two quoted 推荐算法 do not outvote one own use.
        variant_case{
            "quoted_uses_do_not_outvote_own_use",
            {"本文使用算法推荐一词。", "李四写道：“推荐算法无处不在，推荐算法无所不知。”", "另有推荐算法一说。"},
            {"另有推荐算法一说。"}},
        // "尤其他们" holds 其他 without being the word 其他.
        variant_case{"not_term_string_is_skipped", {"其它因素也有作用。", "尤其他们的看法值得注意。"}, {}},
        variant_case{"common_group_checked_in_every_discipline",
                     {"用户黏性较高。", "黏性来自习惯。", "粘性也与内容有关。"},
                     {"粘性也与内容有关。"}},
        variant_case{"headings_and_abstract_count",
                     {"摘要：本文考察推荐算法的影响。", "第一章 算法推荐概述", "算法推荐已经普及。"},
                     {"摘要：本文考察推荐算法的影响。"}},
        // Another discipline's groups are not applied to a 新闻传播学 paper.
        variant_case{"other_disciplines_groups_not_used", {"皮亚杰的理论。", "皮亚杰认为。", "皮亚热指出。"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(term_variant, finding_names_both_forms_with_counts_and_rewrites_the_sentence) {
    const auto out = run_family(phase, doc_of({"算法推荐改变了分发。", "算法推荐也带来风险。",
                                               "推荐算法与“推荐算法”的说法并存，推荐算法仍被使用。"}));
    ASSERT_EQ(out.findings.size(), 1u);
    const auto& f = out.findings[0];
    EXPECT_EQ(f.paragraph, 2u);
    EXPECT_EQ(f.title, "「推荐算法」与「算法推荐」混用");
    EXPECT_NE(f.advice.find("「算法推荐」2 处、「推荐算法」2 处"), std::string::npos) << f.advice;
    // The quoted use stays as the quoted author wrote it.
    EXPECT_EQ(f.rewrite, "算法推荐与“推荐算法”的说法并存，算法推荐仍被使用。");
}

TEST(term_variant, discipline_groups_follow_the_context) {
    const auto doc = doc_of({"皮亚杰的理论。", "皮亚杰认为。", "皮亚热指出。"});
    auto ctx = default_context();
    ctx.discipline = "教育学";
    EXPECT_EQ(quotes_of(run_family(phase, doc, ctx), "term-variant"), std::vector<std::string>{"皮亚热指出。"});
    ctx.discipline = "未知学科";
    EXPECT_TRUE(run_family(phase, doc, ctx).findings.empty());
    EXPECT_EQ(run_family(phase, doc_of({"黏性较高。", "黏性很强。", "粘性较低。"}), ctx).findings.size(), 1u);
}

TEST(term_variant, every_minority_form_of_a_three_form_group_is_reported) {
    rule_pack pack = shipped_pack().pack;
    pack.files["disciplines/test.json"] =
        nlohmann::json::parse(R"({"discipline": "测试学", "termGroups": [{"forms": ["甲乙丙", "乙甲丙", "丙乙甲"]}]})");
    const auto family = make_term_consistency(pack);
    auto ctx = default_context();
    ctx.discipline = "测试学";
    const auto out = family->check(doc_of({"丙乙甲一。", "甲乙丙二。", "乙甲丙三。", "丙乙甲四。"}), ctx);
    EXPECT_EQ(quotes_of(out, "term-variant"), (std::vector<std::string>{"甲乙丙二。", "乙甲丙三。"}));
}

struct bad_pack_case {
    const char* name;
    const char* groups;  // the discipline file's termGroups, as JSON
};

class term_pack_errors : public ::testing::TestWithParam<bad_pack_case> {};

TEST_P(term_pack_errors, refused_at_load) {
    rule_pack pack = shipped_pack().pack;
    pack.files["disciplines/test.json"] = {{"discipline", "测试学"},
                                           {"termGroups", nlohmann::json::parse(GetParam().groups)}};
    EXPECT_THROW(make_term_consistency(pack), pack_error);
}

INSTANTIATE_TEST_SUITE_P(
    table, term_pack_errors,
    ::testing::Values(
        // 用户黏性 would count every 黏性 twice.
        bad_pack_case{"form_contains_a_common_form", R"([{"forms": ["用户黏性", "用户粘性"]}])"},
        bad_pack_case{"form_inside_its_own_group", R"([{"forms": ["算力", "计算力"], "notTerm": []}])"},
        bad_pack_case{"form_in_two_groups", R"([{"forms": ["甲乙", "乙甲"]}, {"forms": ["甲乙", "丙丁"]}])"},
        bad_pack_case{"single_form", R"([{"forms": ["甲乙"]}])"},
        bad_pack_case{"empty_form", R"([{"forms": ["甲乙", ""]}])"},
        bad_pack_case{"not_term_without_a_form", R"([{"forms": ["甲乙", "乙甲"], "notTerm": ["丙丁"]}])"},
        bad_pack_case{"groups_not_a_list", R"({"forms": ["甲乙", "乙甲"]})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(term_pack_errors, the_refusal_names_the_file_each_clashing_form_is_written_in) {
    struct row {
        const char* groups;
        const char* message;
    };
    // The common list comes from kb-xw; the discipline file here belongs to no pack.
    const row table[] = {
        {R"([{"forms": ["哈贝马斯", "哈伯马斯"]}])",
         "disciplines/test.json 与 kb-xw 的 lexicon/terms.json 都有写法「哈贝马斯」，计数会重复"},
        {R"([{"forms": ["甲乙", "乙甲"]}, {"forms": ["甲乙", "丙丁"]}])", "disciplines/test.json 中「甲乙」写了两次"},
        {R"([{"forms": ["用户黏性", "用户粘性"]}])",
         "disciplines/test.json 的「用户黏性」包含 kb-xw 的 lexicon/terms.json 的「黏性」"},
        {R"([{"forms": ["算力", "计算力"]}])", "disciplines/test.json 中「计算力」包含「算力」"},
    };
    for (const auto& r : table) {
        rule_pack pack = shipped_pack().pack;
        pack.files["disciplines/test.json"] = {{"discipline", "测试学"},
                                               {"termGroups", nlohmann::json::parse(r.groups)}};
        try {
            make_term_consistency(pack);
            ADD_FAILURE() << r.groups << " was accepted";
        } catch (const pack_error& e) {
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << r.groups << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace review::testing
