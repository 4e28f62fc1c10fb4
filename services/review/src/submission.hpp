#pragma once
// The submission the app sends with POST /v1/reviews, read and checked.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format_digest.hpp"
#include "request_error.hpp"

namespace review {

struct paragraph {
    long long i = 0;      // position among all paragraphs of the document, empty ones included
    std::string chapter;  // the level-1 heading the paragraph sits under ("前置" before the first)
    std::string text;
};

struct review_config {
    std::string discipline;  // the review asset id ("review-xw"), shared by every discipline
    std::string baseline;
    std::string report_format;
    std::string language = "zh";
    std::string target;
    std::string discipline_name;               // "新闻传播学"; empty from clients that do not send it
    std::vector<std::string> knowledge_bases;  // what the user asked to compare against
    std::vector<std::string> checks;           // the checks the user chose ("水平评估", "AI 生成检测", …)
    std::string format_pack;                   // the school's format pack id; empty: format is not checked
};

struct asset_ref {
    std::string id;
    std::string version;
};

struct submission {
    std::string doc_id;
    review_config config;
    std::vector<asset_ref> assets;
    std::vector<paragraph> paragraphs;
    long long words = 0;
    long long chapters = 0;
    long long references = 0;
    std::optional<format_digest> format;  // the formatting Word applies; absent from older clients
};

/// Parses and checks a submission body. Bad JSON is 400; a missing or
/// mistyped field is 422 naming the field.
std::expected<submission, request_error> parse_submission(std::string_view body);

}  // namespace review
