#include "request_notices.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace review {
namespace {

review_config config_with(std::string discipline_name, std::vector<std::string> bases,
                          std::vector<std::string> checks) {
    review_config cfg{
        .discipline = "review-xw", .baseline = "t2-master", .report_format = "GB/T 7714-2015", .target = "硕士"};
    cfg.discipline_name = std::move(discipline_name);
    cfg.knowledge_bases = std::move(bases);
    cfg.checks = std::move(checks);
    return cfg;
}

std::vector<std::string> notices_for(const review_config& cfg) {
    return request_notices(cfg, testing::shipped_pack().pack);
}

TEST(request_notices, a_known_discipline_with_the_checks_the_service_runs_needs_no_notice) {
    EXPECT_EQ(notices_for(config_with("新闻传播学", {}, {"水平评估", "结构润色", "参考文献审查"})),
              std::vector<std::string>{});
}

TEST(request_notices, the_term_groups_follow_the_discipline_name_not_the_asset_id) {
    EXPECT_EQ(review_discipline(config_with("新闻传播学", {}, {})), "新闻传播学");
    EXPECT_EQ(review_discipline(config_with("", {}, {})), "review-xw");
}

TEST(request_notices, says_what_it_did_not_check) {
    EXPECT_EQ(notices_for(config_with("考古学", {"中文期刊库", "学位论文库"}, {"水平评估", "AI 生成检测", "英文润色"})),
              (std::vector<std::string>{
                  "未收录学科「考古学」的术语组，术语一致性只按通用术语组检查",
                  "未做知识库比对（中文期刊库、学位论文库）：本机评审只审读论文本身",
                  "未检查：AI 生成检测、英文润色（本机评审服务不提供这些检测）",
              }));
    EXPECT_EQ(notices_for(config_with("", {}, {})),
              std::vector<std::string>{"请求未指明学科，术语一致性只按通用术语组检查"});
}

}  // namespace
}  // namespace review
