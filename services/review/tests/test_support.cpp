#include "test_support.hpp"

#include <re2/re2.h>

#include <stdexcept>

namespace review::testing {

const asset_library& shipped_assets() {
    static const asset_library library = load_assets(REVIEW_DATA_DIR);
    return library;
}

const loaded_pack& shipped_pack() { return *shipped_assets().find_pack("review-xw", "2.5.0"); }

document doc_of(const std::vector<std::string>& texts) {
    static const RE2 chapter_line(R"(^第[一二三四五六七八九十百]+[章篇])");
    std::vector<paragraph> paragraphs;
    std::string chapter = "前置";
    long long i = 0;
    for (const auto& text : texts) {
        if (RE2::PartialMatch(text, chapter_line)) chapter = text.substr(0, 120);
        paragraphs.push_back({i++, chapter, text});
    }
    return build_document(std::move(paragraphs));
}

review_context default_context() { return {"新闻传播学", "硕士", "GB/T 7714-2015", "zh", "2026-12-16"}; }

rule_output run_family(std::string_view label, const document& doc, const review_context& ctx) {
    const auto& families = rule_families();
    for (std::size_t k = 0; k < families.size(); ++k)
        if (families[k].label == label) return shipped_pack().families[k]->check(doc, ctx);
    throw std::invalid_argument("no family labelled " + std::string(label));
}

std::vector<std::string> quotes_of(const rule_output& out, std::string_view rule_id) {
    std::vector<std::string> quotes;
    for (const auto& f : out.findings)
        if (f.rule->id == rule_id) quotes.push_back(f.quote);
    return quotes;
}

}  // namespace review::testing
