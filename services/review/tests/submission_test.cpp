#include "submission.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace review {
namespace {

using json = nlohmann::json;

json valid_body() {
    return json::parse(R"({
      "docId": "题目-1200-2",
      "config": {"discipline": "新闻传播学", "baseline": "t2-master", "reportFormat": "GB/T 7714-2015",
                 "language": "zh", "target": "硕士"},
      "assets": [{"id": "review-xw", "version": "2.5.0"}, {"id": "t2-master", "version": "1.0.0"}],
      "paragraphs": [{"i": 0, "chapter": "前置", "text": "题目"}, {"i": 3, "chapter": "第一章 绪论", "text": "正文。"}],
      "stats": {"words": 1200, "chapters": 1, "references": 0}
    })");
}

TEST(parse_submission, reads_what_the_app_sends) {
    const auto s = parse_submission(valid_body().dump());
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(s->doc_id, "题目-1200-2");
    EXPECT_EQ(s->config.report_format, "GB/T 7714-2015");
    ASSERT_EQ(s->paragraphs.size(), 2u);
    EXPECT_EQ(s->paragraphs[1].i, 3);
    EXPECT_EQ(s->paragraphs[1].chapter, "第一章 绪论");
    EXPECT_EQ(s->assets[1].id, "t2-master");
    EXPECT_EQ(s->words, 1200);
}

TEST(parse_submission, language_may_be_absent) {
    auto body = valid_body();
    body["config"].erase("language");
    const auto s = parse_submission(body.dump());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->config.language, "zh");
}

TEST(parse_submission, reads_the_discipline_name_and_the_chosen_bases_and_checks) {
    auto body = valid_body();
    body["config"]["discipline"] = "review-xw";
    body["config"]["disciplineName"] = "新闻传播学";
    body["config"]["knowledgeBases"] = {"中文期刊库"};
    body["config"]["checks"] = {"水平评估", "AI 生成检测"};
    const auto s = parse_submission(body.dump());
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(s->config.discipline, "review-xw");
    EXPECT_EQ(s->config.discipline_name, "新闻传播学");
    EXPECT_EQ(s->config.knowledge_bases, std::vector<std::string>{"中文期刊库"});
    EXPECT_EQ(s->config.checks, (std::vector<std::string>{"水平评估", "AI 生成检测"}));
}

TEST(parse_submission, a_client_without_the_newer_config_fields_is_still_served) {
    const auto s = parse_submission(valid_body().dump());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->config.discipline_name, "");
    EXPECT_TRUE(s->config.knowledge_bases.empty());
    EXPECT_TRUE(s->config.checks.empty());
}

struct bad_case {
    const char* name;
    std::function<void(json&)> spoil;
    int status;
    const char* message;
};

class refused_submissions : public ::testing::TestWithParam<bad_case> {};

TEST_P(refused_submissions, name_the_fault_with_the_right_status) {
    auto body = valid_body();
    GetParam().spoil(body);
    const auto s = parse_submission(body.dump());
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().status, GetParam().status);
    EXPECT_EQ(s.error().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    table, refused_submissions,
    ::testing::Values(
        bad_case{"no_doc_id", [](json& b) { b.erase("docId"); }, 422, "提交内容缺少字段 docId（应为文本）"},
        bad_case{"config_not_object", [](json& b) { b["config"] = "x"; }, 422, "提交内容缺少字段 config（应为对象）"},
        bad_case{"no_discipline", [](json& b) { b["config"].erase("discipline"); }, 422,
                 "提交内容缺少字段 config.discipline（应为文本）"},
        bad_case{"asset_without_version", [](json& b) { b["assets"][1].erase("version"); }, 422,
                 "提交内容缺少字段 assets[1].version（应为文本）"},
        bad_case{"paragraphs_missing", [](json& b) { b.erase("paragraphs"); }, 422,
                 "提交内容缺少字段 paragraphs（应为数组）"},
        bad_case{"paragraphs_empty", [](json& b) { b["paragraphs"] = json::array(); }, 422, "提交内容没有任何段落"},
        bad_case{"paragraph_text_number", [](json& b) { b["paragraphs"][1]["text"] = 5; }, 422,
                 "提交内容缺少字段 paragraphs[1].text（应为文本）"},
        bad_case{"paragraph_index_fraction", [](json& b) { b["paragraphs"][0]["i"] = 1.5; }, 422,
                 "提交内容缺少字段 paragraphs[0].i（应为非负整数）"},
        bad_case{"paragraph_index_negative", [](json& b) { b["paragraphs"][0]["i"] = -1; }, 422,
                 "提交内容缺少字段 paragraphs[0].i（应为非负整数）"},
        bad_case{"stats_missing_words", [](json& b) { b["stats"].erase("words"); }, 422,
                 "提交内容缺少字段 stats.words（应为数字）"},
        bad_case{"discipline_name_number", [](json& b) { b["config"]["disciplineName"] = 3; }, 422,
                 "提交内容缺少字段 config.disciplineName（应为文本）"},
        bad_case{"checks_not_list", [](json& b) { b["config"]["checks"] = "水平评估"; }, 422,
                 "提交内容缺少字段 config.checks（应为文本数组）"},
        bad_case{"knowledge_base_number", [](json& b) { b["config"]["knowledgeBases"] = {1}; }, 422,
                 "提交内容缺少字段 config.knowledgeBases（应为文本数组）"},
        bad_case{"body_is_array", [](json& b) { b = json::array(); }, 400, "请求体应为 JSON 对象"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(parse_submission, text_that_is_not_json_is_a_bad_request) {
    for (const char* body : {"", "{", "{\"docId\": }", "null garbage"}) {
        const auto s = parse_submission(body);
        ASSERT_FALSE(s) << body;
        EXPECT_EQ(s.error().status, 400) << body;
        EXPECT_EQ(s.error().message, "请求体不是有效的 JSON") << body;
    }
}

}  // namespace
}  // namespace review
