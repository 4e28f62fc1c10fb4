#pragma once
// Builds documents from a few lines of text and loads the real pack, so each
// rule's table reads as the paper a student would write.
#include <string>
#include <vector>

#include "document.hpp"
#include "engine.hpp"
#include "rule_pack.hpp"

namespace review::testing {

/// The pack and baselines shipped in data/, loaded once.
const asset_library& shipped_assets();
const loaded_pack& shipped_pack();

/// Paragraphs from texts: `i` counts from 0, chapters follow "第…章" lines
/// as the app assigns them ("前置" before the first).
document doc_of(const std::vector<std::string>& texts);

review_context default_context();

/// Runs the one family whose phase label is `label` and returns its findings.
rule_output run_family(std::string_view label, const document& doc, const review_context& ctx = default_context());

/// The quotes of the findings of one rule id.
std::vector<std::string> quotes_of(const rule_output& out, std::string_view rule_id);

}  // namespace review::testing
