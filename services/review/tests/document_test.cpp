#include <gtest/gtest.h>

#include "test_support.hpp"

namespace review::testing {
namespace {

std::vector<int> entry_numbers(const document& doc) {
    std::vector<int> numbers;
    for (const auto& e : doc.references) numbers.push_back(e.number);
    return numbers;
}

TEST(reference_list, a_note_after_a_numbered_list_is_no_entry) {
    const auto doc =
        doc_of({"第一章 绪论", "正文[1][2]。", "参考文献", "[1] 张三. 算法推荐研究[J]. 新闻大学, 2020, 3(2): 1-9.",
                "[2] 李四. 新闻消费[M]. 北京: 人民出版社, 2019.", "作者须另附图形摘要，说明全文的主要结论与方法。"});
    EXPECT_EQ(entry_numbers(doc), (std::vector<int>{1, 2}));
    EXPECT_EQ(doc.body_end, 2u);
}

TEST(reference_list, an_author_year_list_is_all_entries) {
    const auto doc = doc_of({"参考文献", "张三. 算法推荐研究[J]. 新闻大学, 2020, 3(2): 1-9.",
                             "李四. 新闻消费[M]. 北京: 人民出版社, 2019."});
    EXPECT_EQ(entry_numbers(doc), (std::vector<int>{0, 0}));
}

TEST(reference_list, ends_at_back_matter) {
    const auto doc = doc_of({"参考文献", "[1] 张三. 算法推荐研究[J]. 新闻大学, 2020, 3(2): 1-9.", "致谢",
                             "[2] 感谢导师在论文写作中的悉心指导与帮助。"});
    EXPECT_EQ(entry_numbers(doc), (std::vector<int>{1}));
}

}  // namespace
}  // namespace review::testing
