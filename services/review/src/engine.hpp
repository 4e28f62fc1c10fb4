#pragma once
// One review: the rule families run over the document, their findings are
// scored against the baseline and written as the result the app reads.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "rule_pack.hpp"

namespace review {

/// Called before each phase with the per-cent done and the phase's label.
using progress_fn = std::function<void(int percent, std::string_view phase)>;

struct dimension_score {
    std::string name;
    double score = 20;
    std::string unassessed;  // why the paper gave nothing to assess this dimension by; empty when it did
};

/// Dimensions the paper cannot be assessed on, each with the reason: the
/// abstract bears on 选题价值 and 创新贡献, the reference list on 文献综述, a
/// method section (or any statement of method) on 研究方法.
std::map<std::string, std::string, std::less<>> unassessed_dimensions(const document& doc);

struct score_card {
    std::vector<dimension_score> dimensions;  // the seven, in their fixed order
    double score = 100;
    std::string band_label;
};

/// The scoring formula. Each dimension starts at 20. Every rule bearing on it
/// takes the weight of each of its findings (by severity, from the baseline),
/// at most the baseline's rule cap per rule (or the rule's own lower cap), so
/// one noisy rule cannot empty a dimension alone. A dimension the paper gives
/// nothing to assess by starts at the baseline's unassessed share of 20 (half)
/// instead: a missing part earns no marks. A dimension ends at 0–20, rounded to a half point. The
/// overall score is the dimensions' sum scaled to 100 (sum × 100 ÷ 140),
/// rounded to one decimal; the band is the first of the target level's bands
/// whose minimum the score reaches, written "{band}（{target}）".
score_card score_findings(const std::vector<finding>& findings, const baseline& base, std::string_view target,
                          const std::map<std::string, std::string, std::less<>>& unassessed = {});

struct review_input {
    const document* doc = nullptr;
    const loaded_pack* pack = nullptr;
    const baseline* base = nullptr;
    review_context ctx;
    std::vector<std::string> notices;  // about the request itself; listed before the rules' own
};

/// Runs every family and returns the result object of a finished review.
nlohmann::json run_review(const review_input& input, const progress_fn& progress = {});

/// The seven dimensions in their fixed order.
const std::vector<std::string>& dimension_order();

}  // namespace review
