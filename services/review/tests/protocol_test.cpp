// The service's side of the protocol file both sides test with: every value the app may send for the
// discipline, the review asset and the baseline names something this service ships, and a submission
// written to the schema is accepted.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "request_notices.hpp"
#include "submission.hpp"
#include "test_support.hpp"

namespace review {
namespace {

using json = nlohmann::json;

const json& protocol() {
    static const json schema = [] {
        std::ifstream in(PROTOCOL_DIR "/review.schema.json");
        return json::parse(in);
    }();
    return schema;
}

const json& definition(const char* name) { return protocol().at("definitions").at(name); }

const json& config_property(const char* name) {
    return definition("submission").at("properties").at("config").at("properties").at(name);
}

bool ships(const auto& assets, const std::string& id) {
    for (const auto& [key, value] : assets)
        if (key.starts_with(id + "@")) return true;
    return false;
}

TEST(protocol, every_discipline_the_app_may_send_has_its_term_groups_here) {
    for (const auto& name : definition("discipline").at("enum")) {
        review_config cfg{
            .discipline = "review-xw", .baseline = "t2-master", .report_format = "GB/T 7714-2015", .target = "硕士"};
        cfg.discipline_name = name.get<std::string>();
        EXPECT_EQ(request_notices(cfg, testing::shipped_pack().pack), std::vector<std::string>{})
            << cfg.discipline_name;
    }
}

TEST(protocol, every_review_asset_and_baseline_the_app_may_name_is_shipped) {
    for (const auto& id : config_property("discipline").at("enum"))
        EXPECT_TRUE(ships(testing::shipped_assets().packs, id.get<std::string>())) << id;
    for (const auto& id : config_property("baseline").at("enum"))
        EXPECT_TRUE(ships(testing::shipped_assets().baselines, id.get<std::string>())) << id;
}

json written_to_the_schema() {
    return json::parse(R"({
      "docId": "论文-12-1",
      "config": {"discipline": "review-xw", "baseline": "t6-cssci", "reportFormat": "GB/T 7714-2015",
                 "language": "zh", "target": "CSSCI", "disciplineName": "社会学", "knowledgeBases": [], "checks": []},
      "assets": [{"id": "review-xw", "version": "2.5.0"}, {"id": "t6-cssci", "version": "1.0.0"}],
      "paragraphs": [{"i": 0, "chapter": "前置", "text": "正文"}],
      "stats": {"words": 12, "chapters": 0, "references": 0}
    })");
}

TEST(protocol, accepts_a_submission_written_to_the_schema_and_refuses_one_missing_a_required_field) {
    const auto accepted = parse_submission(written_to_the_schema().dump());
    ASSERT_TRUE(accepted.has_value()) << accepted.error().message;
    EXPECT_EQ(accepted->config.discipline_name, "社会学");

    for (const auto& field : definition("submission").at("required")) {
        auto body = written_to_the_schema();
        body.erase(field.get<std::string>());
        const auto refused = parse_submission(body.dump());
        ASSERT_FALSE(refused.has_value()) << field;
        EXPECT_EQ(refused.error().status, 422) << field;
    }
}

}  // namespace
}  // namespace review
