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
        // A "；" joins two sentences only when nothing on its left reaches across it
        // and each side names its subject (real sentences of the corpus).
        unsafe_split_case{"list_after_a_reporting_verb",
                          "笔者认为，正确处理多样性与主导性的关系，在多样性中把握主导性；正确处理全面性与针对性的关系，"
                          "在全面性中把握针对性；正确处理层次性与先进性的关系，在层次性中把握先进性是对民族地区高校大学"
                          "生进行价值观教育的有效路径。"},
        unsafe_split_case{
            "chain_of_the_writers_actions",
            "该文概述西方学术主流从“心灵”到“语言”的范式转换；清理以语言为批评范式的思想家们对语言“本质”的不同理解以及由"
            "此而产生的不同学术立场；凸显语用学对人文学术之重构的巨大影响；指出乔姆斯基的“普遍语法”以及与之似乎针锋相对"
            "的“认知语言学”，都在相当程度上代表了索绪尔之前的本质主义语言观对语言决定论的抵制。"},
        unsafe_split_case{"shared_frame_of_setting",
                          "相同电流密度下，微腔器件的EL谱随观测角度由0°～70°，发光峰值蓝移，由472 nm逐渐移至428 "
                          "nm；峰值相对强度渐弱，由0.32变至0.02；半峰全宽由14 nm增加至120 "
                          "nm；色坐标由（x=0.14，y=0.10）变至（x=0.19，y=0.25），颜色由紫蓝变成蓝白到接近白色。"},
        unsafe_split_case{
            "list_announced_by_its_verb",
            "方法400例急性缺血性中风患者随机分为神脑康组212例，口服神脑康胶囊；对照组188例，口服脑益嗪片，疗程均8周，疗"
            "程前后测定高密度脂蛋白（HDL）、低密度脂蛋白（LDL）以及载脂蛋白apoA、apoB，并对患者进行神经功能缺损评分。"},
        unsafe_split_case{
            "examples_after_ru",
            "铁通过不同的方式影响藻类对Ca2+、Mg2+"
            "离子的吸收，如通过造成铜绿微囊藻细胞破裂和自溶减少对钙、镁的吸收；通过对吸收过程的拮抗作用减少小颤藻对钙、"
            "镁的吸收，而对于具有较大胞壁结合能力和胞内固定能力的四尾栅藻，则对钙、镁的吸收没有影响。"},
        unsafe_split_case{
            "item_inside_a_from_frame",
            "本文从马克思主义哲学的“人-人类的生存-"
            "生产实践”这一逻辑起点出发，从“人”的基础是自然人；“人”的本质是社会人；“人”的最终目的是自由人等三个方面入手"
            "，通过对不同层面“人”的人性分析来认识“三个代表”，论证了“三个代表”的朴实性、信服力和普世性。"},
        unsafe_split_case{"purpose_frame_before_a_semicolon",
                          "为改善驾驶室的振动情况，提高舒适性，结合某重型矿用自卸车建立了驾驶室的有限元模型，利用ANSYS"
                          "软件对其进行了模态分析，获取前10阶固有频率和振型；分析了各部件厚度特征对l阶弹性模态和质量的"
                          "灵敏度情况，根据结果确定变量并对模型机型优化。"},
        unsafe_split_case{"next_part_of_a_qi_zhong_list",
                          "结果干预前 ICU 床旁笔记本电脑键盘和鼠标菌落计数，8份样本＞5 "
                          "CFU／cm2，其中枯草杆菌检出率为64．71％，微球菌、凝固酶阴性葡萄球菌、鲍曼不动杆菌、肺炎克雷伯"
                          "菌等检出率为17．65％～58．82％；大肠埃希菌和醋酸钙不动杆菌各占5．88％。"},
        unsafe_split_case{"second_part_opens_with_its_verb",
                          "实验组的" + han(10) + "明显高于对照组，" + han(20) + "；分析了" + han(45) + "。"},
        unsafe_split_case{"connective_before_a_part_without_its_subject",
                          "实验组的" + han(10) + "明显高于对照组，" + han(20) + "，但分析了" + han(45) + "。"},
        // A subordinate clause anywhere before the split still needs its main clause.
        unsafe_split_case{"concessive_clause_before_the_split",
                          han(20) + "，虽然" + han(23) + "，这" + han(40) + "。"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whole sentences joined by a "；" or by a comma before 但, 而, 同时 … are split
// there; each side keeps its subject (real sentences of the corpus, and a made
// one beside its unsound twin above).
struct sound_split_case {
    const char* name;
    std::string sentence;
    std::string rewrite;
};

class sound_splits : public ::testing::TestWithParam<sound_split_case> {};

TEST_P(sound_splits, split_into_whole_sentences_each_with_its_subject) {
    const auto out = run_family("检查句子长度", doc_of({GetParam().sentence}));
    ASSERT_EQ(out.findings.size(), 1u);
    EXPECT_EQ(out.findings[0].rewrite, GetParam().rewrite);
}

INSTANTIATE_TEST_SUITE_P(
    table, sound_splits,
    ::testing::Values(
        sound_split_case{"semicolon_between_subjects",
                         "实验组的" + han(10) + "明显高于对照组，" + han(20) + "；对照组的" + han(10) +
                             "明显低于实验组，" + han(25) + "。",
                         "实验组的" + han(10) + "明显高于对照组，" + han(20) + "。对照组的" + han(10) +
                             "明显低于实验组，" + han(25) + "。"},
        sound_split_case{
            "semicolon_between_parallel_frames",
            "在教化帝王方面，朱子的“帝王之学”旨在启发帝王的德性，以复兴致君于尧舜的儒家理想；在教化士大夫方面，朱子重新"
            "解释《四书》，探求修德成圣之路，以此塑造一个儒士的知识共同体；在教化庶民方面，朱子并不认为要对每一个人进行"
            "德性启蒙，而是通过对五经礼制的损益，设立家礼、乡约，以教化一般百姓。",
            "在教化帝王方面，朱子的“帝王之学”旨在启发帝王的德性，以复兴致君于尧舜的儒家理想；在教化士大夫方面，朱子重新"
            "解释《四书》，探求修德成圣之路，以此塑造一个儒士的知识共同体。在教化庶民方面，朱子并不认为要对每一个人进行"
            "德性启蒙，而是通过对五经礼制的损益，设立家礼、乡约，以教化一般百姓。"},
        sound_split_case{"comma_before_er",
                         "多塔连跨悬索桥的动力特性与中塔刚度、主跨数目等设计参数密切相关，而我国现有规范中的悬索桥基频"
                         "估算公式是基于单跨悬索桥推导的，无法体现这些设计参数的影响，故不适用于多塔连跨悬索桥。",
                         "多塔连跨悬索桥的动力特性与中塔刚度、主跨数目等设计参数密切相关。而我国现有规范中的悬索桥基频"
                         "估算公式是基于单跨悬索桥推导的，无法体现这些设计参数的影响，故不适用于多塔连跨悬索桥。"},
        sound_split_case{
            "semicolon_before_ling_yi_fang_mian",
            "公铁联运最主要的优势就是采用轴辐式网络结构实现规模经济，降低货物的运输成本，货运量越大，规模效应越明显；另"
            "一方面，过多的货物在枢纽集结会造成枢纽拥挤，增加货物在枢纽的停留时间，从而降低了公铁联运的竞争力。",
            "公铁联运最主要的优势就是采用轴辐式网络结构实现规模经济，降低货物的运输成本，货运量越大，规模效应越明显。另"
            "一方面，过多的货物在枢纽集结会造成枢纽拥挤，增加货物在枢纽的停留时间，从而降低了公铁联运的竞争力。"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace review::testing
