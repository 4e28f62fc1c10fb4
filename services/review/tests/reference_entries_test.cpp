#include <gtest/gtest.h>

#include "test_support.hpp"

namespace review {
std::unique_ptr<rule_family> make_reference_entries(const rule_pack&);
}

namespace review::testing {
namespace {

constexpr std::string_view phase = "核验参考文献著录";

review_context with_format(std::string format, std::string today = "2026-12-16") {
    auto ctx = default_context();
    ctx.report_format = std::move(format);
    ctx.today = std::move(today);
    return ctx;
}

rule_output check_entries(const std::vector<std::string>& entries, const review_context& ctx = default_context()) {
    std::vector<std::string> texts = {"第一章 绪论", "已有研究讨论了这一问题[1]。", "参考文献"};
    texts.insert(texts.end(), entries.begin(), entries.end());
    return run_family(phase, doc_of(texts), ctx);
}

struct entry_case {
    const char* name;
    std::string entry;
    std::string format;
    std::string title;  // empty: the entry is complete
};

class reference_entry_cases : public ::testing::TestWithParam<entry_case> {};

TEST_P(reference_entry_cases, names_every_missing_item_and_nothing_else) {
    const auto& c = GetParam();
    const auto out = check_entries({c.entry}, with_format(c.format));
    EXPECT_TRUE(out.dropped.empty()) << c.entry;
    if (c.title.empty()) {
        EXPECT_TRUE(out.findings.empty()) << c.entry << " → " << (out.findings.empty() ? "" : out.findings[0].title);
        return;
    }
    ASSERT_EQ(out.findings.size(), 1u) << c.entry;
    EXPECT_EQ(out.findings[0].title, c.title);
    EXPECT_EQ(out.findings[0].quote, c.entry);
    EXPECT_EQ(out.findings[0].paragraph, 3u);
}

const std::string v2015 = "GB/T 7714-2015";
const std::string v2025 = "GB/T 7714-2025";

INSTANTIATE_TEST_SUITE_P(
    complete, reference_entry_cases,
    ::testing::Values(
        entry_case{"journal", "[1] 张三, 李四. 新媒体环境下的舆论引导[J]. 新闻大学, 2020, 35(3): 12-20.", v2015, ""},
        entry_case{"journal_en_dash_pages",
                   "[1] SMITH J, LEE K. Media trust in China[J]. Journal of Communication, 2019, 69(4): 45–67.", v2015,
                   ""},
        entry_case{"journal_number_without_volume", "[1] 王五. 乡村传播研究[J]. 现代传播, 2018(6): 33-38.", v2015, ""},
        entry_case{"journal_empty_volume_before_number", "[1] 王五. 乡村传播研究[J]. 现代传播, 2018, (6): 33-38.",
                   v2015, ""},
        entry_case{"journal_number_in_words", "[1] 王五. 乡村传播研究[J]. 现代传播, 2018年第6期: 33-38.", v2015, ""},
        entry_case{"journal_supplement_number", "[1] 王五. 乡村传播研究[J]. 现代传播, 2018, 40(S1): 33-38.", v2015, ""},
        entry_case{"journal_full_width_punctuation",
                   "[1] 张三，李四．新媒体环境下的舆论引导［J］．新闻大学，2020，35（3）：12－20．", v2015, ""},
        entry_case{"journal_with_doi", "[1] 张三. 新媒体与舆论[J]. 新闻大学, 2020, 35(3): 12-20. DOI: 10.1000/xyz123.",
                   v2015, ""},
        entry_case{"journal_title_with_version_number",
                   "[1] 刘洋. Web 2.0时代的参与式传播[J]. 国际新闻界, 2009, 31(5): 10-15.", v2015, ""},
        entry_case{"author_year_list_with_year_suffix", "张三, 2020a. 新闻标题研究[J]. 新闻大学, 35(3): 12-20.", v2015,
                   ""},
        entry_case{"book_full_width_punctuation", "[1] 麦克卢汉．理解媒介［M］．北京：商务印书馆，2000．", v2015, ""},
        entry_case{"book_en_place_with_state", "[1] DENZIN N K. The research act[M]. Thousand Oaks, CA: Sage, 2009.",
                   v2015, ""},
        entry_case{"book_with_translator_and_page",
                   "[1] 麦克卢汉. 理解媒介[M]. 何道宽, 译. 北京: 商务印书馆, 2000: 12.", v2015, ""},
        entry_case{"book_en_with_edition",
                   "[1] CASTELLS M. The rise of the network society[M]. 2nd ed. Oxford: Wiley-Blackwell, 2010.", v2015,
                   ""},
        entry_case{"book_place_written_as_unknown", "[1] 佚名. 乡约辑录[M]. [出版地不详]: [出版者不详], 1998.", v2015,
                   ""},
        entry_case{"thesis", "[1] 赵六. 短视频平台的算法推荐研究[D]. 上海: 复旦大学, 2021.", v2015, ""},
        entry_case{"conference_paper_in_proceedings",
                   "[1] 陈晓. 媒介融合的路径[C]//中国新闻史学会. 中国新闻史学会年会论文集. 北京: 中国传媒大学出版社, "
                   "2019: 45-52.",
                   v2015, ""},
        entry_case{"newspaper", "[1] 丁文祥. 数字革命与竞争国际化[N]. 中国青年报, 2000-11-20(15).", v2015, ""},
        entry_case{"online_bulletin_with_address_and_access_date",
                   "[1] 国家统计局. 2022年国民经济和社会发展统计公报[EB/OL]. (2023-02-28)[2023-04-10]. "
                   "http://www.stats.gov.cn/.",
                   v2015, ""},
        // An online report needs no place or publisher, only its address and access date.
        entry_case{"online_report",
                   "[1] 中国互联网络信息中心. 第51次中国互联网络发展状况统计报告[R/OL]. (2023-03-02)[2023-05-01]. "
                   "https://www.cnnic.net.cn/n4/2023/0303/c88-10757.html.",
                   v2015, ""},
        // DS has been a type marker since the 2015 edition.
        entry_case{"dataset_under_2015",
                   "[1] 中国人民大学. 中国综合社会调查2017[DS/OL]. (2020-01-01)[2023-05-01]. http://cgss.ruc.edu.cn/.",
                   v2015, ""},
        entry_case{"dataset_under_2025",
                   "[1] 中国人民大学. 中国综合社会调查2017[DS/OL]. (2020-01-01)[2023-05-01]. http://cgss.ruc.edu.cn/.",
                   v2025, ""},
        // The 2025 edition drops the access date of printed works; one left in makes nothing incomplete.
        entry_case{"printed_book_with_access_date_under_2025",
                   "[1] 麦克卢汉. 理解媒介[M]. 北京: 商务印书馆, 2000[2023-05-01].", v2025, ""}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    incomplete, reference_entry_cases,
    ::testing::Values(
        entry_case{"journal_without_volume_and_pages", "[1] 张三. 新媒体与舆论[J]. 新闻大学, 2020.", v2015,
                   "参考文献 [1] 缺少卷（期）、页码（GB/T 7714-2015 第 4.4 条）"},
        entry_case{"journal_without_pages", "[1] 张三. 新媒体与舆论[J]. 新闻大学, 2020, 35(3).", v2015,
                   "参考文献 [1] 缺少页码（GB/T 7714-2015 第 4.4 条）"},
        // An online-first update date in parentheses is neither a journal number nor a page.
        entry_case{"journal_with_only_an_update_date", "[1] 张三. 新媒体与舆论[J]. 新闻大学, 2020(2020-05-01).", v2015,
                   "参考文献 [1] 缺少卷（期）、页码（GB/T 7714-2015 第 4.4 条）"},
        entry_case{"journal_without_year", "[1] 张三. 新媒体与舆论[J]. 新闻大学, 35(3): 1-9.", v2015,
                   "参考文献 [1] 缺少出版年（GB/T 7714-2015 第 4.4 条）"},
        entry_case{"journal_without_journal_name", "[1] 张三. 新媒体与舆论[J]. 2020, 35(3): 1-9.", v2015,
                   "参考文献 [1] 缺少刊名（GB/T 7714-2015 第 4.4 条）"},
        // A numbered list may begin an entry of unknown authorship with its title; an
        // author–year list may not, since its entries are found by their authors.
        entry_case{"numbered_journal_without_authors", "[1] 新媒体与舆论[J]. 新闻大学, 2020, 35(3): 1-9.", v2015, ""},
        entry_case{"author_year_journal_without_authors", "新媒体与舆论[J]. 新闻大学, 2020, 35(3): 1-9.", v2015,
                   "参考文献 [1] 缺少主要责任者（GB/T 7714-2015 第 4.4 条）"},
        // Places abbreviated with their state, and a whole serial with its run of years.
        entry_case{"place_with_abbreviated_state",
                   "[1] CHERNIK B E. Introduction to library services[M]. Littleton, Colo.: Libraries Unlimited, 1982.",
                   v2015, ""},
        entry_case{"place_with_dotted_abbreviation",
                   "[1] BUSECK P R. Subsolidus phenomena[M]// Pyroxenes. Washington, D.C.: Mineralogical Society, "
                   "1980: 117-211.",
                   v2015, ""},
        entry_case{"whole_serial", "[1] 中国图书馆学会. 图书馆学通讯[J]. 1957(1)-1990(4). 北京: 北京图书馆, 1957-1990.",
                   v2015, ""},
        entry_case{"open_serial",
                   "[1] 中华医学会湖北分会. 临床内科杂志[J]. 1984, 1(1)-. 武汉: 中华医学会湖北分会, 1984-.", v2015, ""},
        entry_case{"book_without_place", "[1] 麦克卢汉. 理解媒介[M]. 商务印书馆, 2000.", v2015,
                   "参考文献 [1] 缺少出版地（GB/T 7714-2015 第 4.1 条）"},
        entry_case{"english_book_without_place",
                   "[1] CASTELLS M. The rise of the network society[M]. Blackwell Publishers, 2010.", v2015,
                   "参考文献 [1] 缺少出版地（GB/T 7714-2015 第 4.1 条）"},
        entry_case{"book_without_publisher", "[1] 麦克卢汉. 理解媒介[M]. 北京, 2000.", v2015,
                   "参考文献 [1] 缺少出版者（GB/T 7714-2015 第 4.1 条）"},
        entry_case{"book_without_place_or_publisher", "[1] 麦克卢汉. 理解媒介[M]. 2000.", v2015,
                   "参考文献 [1] 缺少出版地、出版者（GB/T 7714-2015 第 4.1 条）"},
        entry_case{"book_without_year", "[1] 麦克卢汉. 理解媒介[M]. 北京: 商务印书馆.", v2015,
                   "参考文献 [1] 缺少出版年（GB/T 7714-2015 第 4.1 条）"},
        // The access date of an online copy is not the year the book came out.
        entry_case{"book_year_only_in_access_date", "[1] 麦克卢汉. 理解媒介[M]. 北京: 商务印书馆[2023-05-01].", v2015,
                   "参考文献 [1] 缺少出版年（GB/T 7714-2015 第 4.1 条）"},
        entry_case{"book_name_that_is_neither_place_nor_publisher", "[1] 麦克卢汉. 理解媒介[M]. 某某文化, 2000.", v2015,
                   "参考文献 [1] 缺少出版地或出版者（GB/T 7714-2015 第 4.1 条）"},
        entry_case{"thesis_without_awarding_place", "[1] 赵六. 短视频平台研究[D]. 复旦大学, 2021.", v2015,
                   "参考文献 [1] 缺少学位授予地（GB/T 7714-2015 第 4.1 条）"},
        entry_case{"thesis_without_institution_and_year", "[1] 赵六. 短视频平台研究[D]. 上海.", v2015,
                   "参考文献 [1] 缺少学位授予单位、出版年（GB/T 7714-2015 第 4.1 条）"},
        entry_case{"online_bulletin_without_access_date", "[1] 国家统计局. 统计公报[EB/OL]. http://www.stats.gov.cn/.",
                   v2015, "参考文献 [1] 缺少引用日期（GB/T 7714-2015 第 4.6 条）"},
        entry_case{"online_bulletin_without_address", "[1] 国家统计局. 统计公报[EB/OL]. (2023-02-28)[2023-04-10].",
                   v2015, "参考文献 [1] 缺少获取和访问路径（GB/T 7714-2015 第 4.6 条）"},
        // The 2025 edition keeps the access date for network resources.
        entry_case{"online_bulletin_without_access_date_under_2025",
                   "[1] 国家统计局. 统计公报[EB/OL]. http://www.stats.gov.cn/.", v2025,
                   "参考文献 [1] 缺少引用日期（GB/T 7714-2025 第 8.11 条）"},
        entry_case{"online_journal_without_access_date",
                   "[1] 张三. 新媒体与舆论[J/OL]. 新闻大学, 2020, 35(3): 1-9. https://doi.org/10.1000/xyz123.", v2015,
                   "参考文献 [1] 缺少引用日期（GB/T 7714-2015 第 4.4 条）"},
        entry_case{"no_type_marker", "[1] 麦克卢汉. 理解媒介. 北京: 商务印书馆, 2000.", v2015,
                   "参考文献 [1] 缺少文献类型标识（GB/T 7714-2015 附录 B）"},
        entry_case{"marker_unknown_to_2015", "[1] 李明. 社交媒体研究[PP]. arXiv, 2024.", v2015,
                   "参考文献 [1] 缺少有效的文献类型标识（GB/T 7714-2015 附录 B）"}),
    [](const auto& info) { return std::string(info.param.name); });

// Shapes once misread as incomplete, the 2025 edition's own rules, and where it is only a reminder.
INSTANTIATE_TEST_SUITE_P(
    editions, reference_entry_cases,
    ::testing::Values(
        entry_case{
            "online_first_article_without_volume_and_pages",
            "[1] 张群, 程志宝, 石志飞. 惯性增强动力吸振器-浮置板轨道低频减振性能研究[J/OL]. 铁道学报, 2024-05-09. "
            "https://kns.cnki.net/kcms/detail/11.2104.u.20240507.1737.002.html.",
            v2025, ""},
        entry_case{"online_first_article_with_year_only",
                   "[1] Santer R D, Akanyeti O. Using artificial neural networks to explain the attraction of jewel "
                   "beetles[J/OL]. Insect science, 2025. DOI:10.1111/1744-7917.13496.",
                   v2025, ""},
        entry_case{"old_book_edition_statement_holds_place_printer_and_year",
                   "[1] 王韬. 弢园文录外编[M]. 光绪三年苏州文学山房活字本.", v2015, ""},
        entry_case{"year_and_issue_journal_without_volume",
                   "[1] 杨洪升. 四库馆私家抄校书考略[J]. 文献，2013 （1）：56-75.", v2025, ""},
        entry_case{
            "publisher_named_place_missing",
            "[1] PRAETZELLIS A. Death by theory[M]. Rev. ed. Rowman & Littlefield Publishing Group, Inc., 2011: 13.",
            v2015, "参考文献 [1] 缺少出版地（GB/T 7714-2015 第 4.1 条）"},
        entry_case{
            "online_book_may_leave_out_its_place",
            "[1] PRAETZELLIS A. Death by theory[M/OL]. Rev. ed. Rowman & Littlefield Publishing Group, Inc., 2011: "
            "13[2012-07-26]. http://lib.myilibrary.com/Open.aspx?id=293666.",
            v2015, ""},
        entry_case{"preprint_2025",
                   "[1] 肖玲, 张雪, 王永. 数据要素的统计测算方法探究[PP/OL]. PSSXiv (2024-07-02)[2024-09-30]. "
                   "https://zsyyb.cn/abs/202408.01096.",
                   v2025, ""},
        entry_case{"preprint_2025_without_access_date",
                   "[1] 肖玲, 张雪, 王永. 数据要素的统计测算方法探究[PP/OL]. PSSXiv (2024-07-02). "
                   "https://zsyyb.cn/abs/202408.01096.",
                   v2025, "参考文献 [1] 缺少引用日期（GB/T 7714-2025 第 8.15 条）"},
        entry_case{
            "online_article_2025_needs_no_access_date",
            "[1] Dunbar K L, Mitchell D A. Revealing nature's synthetic potential[J/OL]. ACS Chemical Biology, 2013, "
            "8(3): 473-487. http://pubs.acs.org/doi/pdfplus/10.1021/cb3005325.",
            v2025, ""},
        entry_case{
            "online_article_2015_needs_an_access_date",
            "[1] Dunbar K L, Mitchell D A. Revealing nature's synthetic potential[J/OL]. ACS Chemical Biology, 2013, "
            "8(3): 473-487. http://pubs.acs.org/doi/pdfplus/10.1021/cb3005325.",
            v2015, "参考文献 [1] 缺少引用日期（GB/T 7714-2015 第 4.4 条）"},
        entry_case{
            "dataset_2025_without_access_date",
            "[1] 周壮, 李盛阳, 吴薇, 等. 天宫二号遥感图像自然景物分类数据集[DS/OL]. V1.0. 国家基础学科公共科学数据中心 "
            "(2023-09-10). https://www.nbsdc.cn/general/dataLinks/CSTR:16666.11.nbsdc.tfpbwtqf.",
            v2025, "参考文献 [1] 缺少引用日期（GB/T 7714-2025 第 8.14 条）"},
        entry_case{"doi_before_the_link",
                   "[1] 储大同. 恶性肿瘤个体化治疗靶向药物的临床表现[J/OL]. 中华肿瘤杂志, 2010, 32(10): 721-724. "
                   "DOI:10.3760/cma.j.issn.0253-3766.2010.10.001. https://rs.yiigle.com/cmaid/37528.",
                   v2025, "参考文献 [1] 的数字对象唯一标识符（DOI）位置不对（GB/T 7714-2025 第 7.9 条）"},
        entry_case{
            "conference_paper_2025_by_name_and_year",
            "[1] 李妍, 王莹. "
            "医疗机构保洁人员手卫生干预效果研究[C]//中华预防医学会医院感染控制分会第31次全国医院感染学术年会, 2022: 2.",
            v2025, ""},
        entry_case{"book_without_place_is_a_reminder_under_2025", "[1] 麦克卢汉. 理解媒介[M]. 商务印书馆, 2000.", v2025,
                   "提醒（不扣分）：参考文献 [1] 没有著录出版地"},
        entry_case{"preprint_unknown_to_2015",
                   "[1] 肖玲. 数据要素的统计测算方法探究[PP/OL]. PSSXiv (2024-07-02)[2024-09-30]. "
                   "https://zsyyb.cn/abs/202408.01096.",
                   v2015, "参考文献 [1] 缺少有效的文献类型标识（GB/T 7714-2015 附录 B）"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(reference_entries, result_names_the_edition_it_checked_against) {
    for (const auto& format : {v2015, v2025}) {
        const auto out = check_entries({"[1] 张三. 新媒体与舆论[J]. 新闻大学, 2020, 35(3): 1-9."}, with_format(format));
        ASSERT_EQ(out.meta.size(), 1u);
        EXPECT_EQ(out.meta[0], (std::pair<std::string, std::string>{"referenceEdition", format}));
    }
}

TEST(reference_entries, journal_shape_without_marker_gets_j_after_the_title) {
    const std::string entry = "[3] 张三. 新媒体与舆论. 新闻大学, 2020, 35(3): 12–20.";
    const auto out = check_entries(
        {"[1] 李四. 传播学[M]. 北京: 商务印书馆, 2001.", "[2] 王五. 媒介[M]. 上海: 复旦大学出版社, 2002.", entry});
    ASSERT_EQ(out.findings.size(), 1u);
    EXPECT_EQ(out.findings[0].title, "参考文献 [3] 缺少文献类型标识（GB/T 7714-2015 附录 B）");
    EXPECT_EQ(out.findings[0].rewrite, "[3] 张三. 新媒体与舆论[J]. 新闻大学, 2020, 35(3): 12–20.");
}

TEST(reference_entries, no_rewrite_when_the_shape_is_not_a_journal_article) {
    const auto out =
        check_entries({"[1] 麦克卢汉. 理解媒介. 北京: 商务印书馆, 2000.", "[2] 张三. 新媒体与舆论. 新闻大学, 2020."});
    ASSERT_EQ(out.findings.size(), 2u);
    EXPECT_FALSE(out.findings[0].rewrite);
    EXPECT_FALSE(out.findings[1].rewrite);
}

TEST(reference_entries, unnumbered_entries_are_named_by_their_place_in_the_list) {
    const auto out =
        check_entries({"李四, 2001. 传播学[M]. 北京: 商务印书馆.", "张三, 2020. 新媒体与舆论[J]. 新闻大学."});
    ASSERT_EQ(out.findings.size(), 1u);
    EXPECT_EQ(out.findings[0].title, "参考文献 [2] 缺少卷（期）、页码（GB/T 7714-2015 第 4.4 条）");
}

TEST(reference_entries, entry_without_any_structure_is_dropped_not_flagged) {
    const auto out = check_entries({"[1] 参见课题组内部讨论材料及访谈笔记"});
    EXPECT_TRUE(out.findings.empty());
    ASSERT_EQ(out.dropped.size(), 1u);
    EXPECT_EQ(out.dropped[0].quote, "[1] 参见课题组内部讨论材料及访谈笔记");
}

TEST(reference_entries, marker_the_2025_data_may_not_know_is_dropped_not_flagged) {
    const auto out = check_entries({"[1] 李明. 社交媒体研究[AV]. arXiv, 2024."}, with_format(v2025));
    EXPECT_TRUE(out.findings.empty());
    EXPECT_EQ(out.dropped.size(), 1u);
}

// Which edition a review follows decides the advice; unknown markers show it best:
// flagged under 2015, set aside under 2025.
TEST(reference_entries, edition_follows_the_format_then_the_date_in_force) {
    const std::vector<std::string> entries = {"[1] 张三. 新媒体与舆论[J]. 新闻大学, 2020.",
                                              "[2] 李明. 社交媒体研究[AV]. arXiv, 2024."};
    struct choice {
        std::string format, today, edition;
    };
    for (const auto& c :
         {choice{"GB/T 7714-2015", "2026-12-16", "GB/T 7714-2015"},
          choice{"GB/T 7714—2025", "2026-03-01", "GB/T 7714-2025"}, choice{"GB/T 7714", "2026-06-30", "GB/T 7714-2015"},
          choice{"GB/T 7714", "2026-07-01", "GB/T 7714-2025"}, choice{"", "2026-12-16", "GB/T 7714-2025"}}) {
        const auto out = check_entries(entries, with_format(c.format, c.today));
        ASSERT_FALSE(out.findings.empty()) << c.format << " " << c.today;
        EXPECT_NE(out.findings[0].advice.find(c.edition), std::string::npos) << c.format << " " << c.today;
        EXPECT_EQ(out.findings.size(), c.edition == "GB/T 7714-2015" ? 2u : 1u) << c.format << " " << c.today;
    }
}

TEST(reference_entries, other_formats_are_not_checked_and_say_so) {
    for (const std::string format : {"APA 7", "MLA 9", "Chicago"}) {
        const auto out = check_entries({"[1] 张三. 新媒体与舆论[J]. 新闻大学, 2020."}, with_format(format));
        EXPECT_TRUE(out.findings.empty()) << format;
        ASSERT_EQ(out.notices.size(), 1u) << format;
        EXPECT_NE(out.notices[0].find(format), std::string::npos);
        EXPECT_NE(out.notices[0].find("未按 GB/T 7714 核验"), std::string::npos);
    }
}

TEST(reference_entries, edition_the_pack_does_not_hold_is_not_checked) {
    const auto out = check_entries({"[1] 张三. 新媒体与舆论[J]. 新闻大学, 2020."}, with_format("GB/T 7714-2005"));
    EXPECT_TRUE(out.findings.empty());
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_NE(out.notices[0].find("2005"), std::string::npos);
}

TEST(reference_entries, replaced_2015_edition_is_followed_with_a_notice_from_the_day_it_was_replaced) {
    const std::vector<std::string> entries = {"[1] 张三. 新媒体与舆论[J]. 新闻大学, 2020, 35(3): 1-9."};
    EXPECT_TRUE(check_entries(entries, with_format(v2015, "2026-06-30")).notices.empty());
    EXPECT_TRUE(check_entries(entries, with_format(v2025, "2026-12-16")).notices.empty());
    const auto late = check_entries(entries, with_format(v2015, "2026-07-01"));
    ASSERT_EQ(late.notices.size(), 1u);
    EXPECT_EQ(late.notices[0],
              "GB/T 7714-2015 已于 2026-07-01 被 GB/T 7714-2025 代替；本次按所选的 GB/T 7714-2015 核验参考文献著录。");
}

TEST(reference_entries, advice_under_2025_mentions_a_printed_works_access_date_can_go) {
    const std::string entry = "[1] 麦克卢汉. 理解媒介[M]. 商务印书馆, 2000[2023-05-01].";
    const auto late = check_entries({entry}, with_format(v2025));
    ASSERT_EQ(late.findings.size(), 1u);
    EXPECT_NE(late.findings[0].advice.find("不再为非网络文献著录引用日期"), std::string::npos);
    const auto early = check_entries({entry}, with_format(v2015));
    ASSERT_EQ(early.findings.size(), 1u);
    EXPECT_EQ(early.findings[0].advice.find("引用日期"), std::string::npos);
}

TEST(reference_entries, no_reference_list_means_nothing_to_check) {
    const auto out = run_family(phase, doc_of({"第一章 绪论", "正文没有参考文献表。"}));
    EXPECT_TRUE(out.findings.empty());
    EXPECT_TRUE(out.dropped.empty());
    EXPECT_TRUE(out.notices.empty());
}

TEST(reference_entries, edition_listing_a_type_the_pack_does_not_describe_stops_the_pack) {
    rule_pack pack = shipped_pack().pack;
    auto& data = pack.files.at("references/gbt7714.json");
    data["editions"][0]["types"].push_back("XX");
    EXPECT_THROW(make_reference_entries(pack), pack_error);
}

}  // namespace
}  // namespace review::testing
