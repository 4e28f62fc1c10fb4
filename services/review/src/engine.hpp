#pragma once
// One review: the rule families run over the document, their findings are
// scored against the baseline and written as the result the app reads.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rule_pack.hpp"

namespace review {

/// Called before each phase with the per-cent done and the phase's label.
using progress_fn = std::function<void(int percent, std::string_view phase)>;

/// One check (rule id) as it bears on the score: how many findings it made and
/// whether the paper gave it anything to read. A check with nothing to read (no
/// abstract for an abstract rule, no reference list for a reference rule) did
/// not assess the paper, whatever it found. A reminder costs no points.
struct check_tally {
    const rule_info* rule = nullptr;
    std::size_t findings = 0;
    std::string unread;  // what the paper lacked for this check; empty when it had something to read
    bool reminder = false;

    bool assessed() const { return unread.empty(); }
};

struct dimension_score {
    std::string name;
    std::optional<double> score;      // out of 20; none when nothing bore on it
    std::string unassessed;           // why the dimension was not assessed; empty when it was
    std::vector<check_tally> checks;  // the checks bearing on it, in the pack's order
};

/// For each rule of the pack, what the paper lacked for it to have anything to
/// read (empty when it had something): abstract rules read the Chinese abstract,
/// reference and citation rules the reference list, caption rules the captions
/// and the mentions of figures and tables, heading rules the headings, the
/// causal rule a paper stating its method, every other rule the body text.
std::vector<check_tally> check_scopes(const rule_pack& pack, const document& doc, const baseline& base);

struct score_card {
    std::vector<dimension_score> dimensions;  // the seven, in their fixed order
    std::optional<double> score;              // none when no dimension was assessed
    std::string band_label;                   // empty without a score
};

/// The scoring formula. A dimension is assessed when at least one check bearing
/// on it (a reminder does not count) had something to read in the paper; it
/// starts at 20 and every rule bearing on it takes the weight of each of its
/// findings (by severity, from the baseline), at most the baseline's rule cap per
/// rule (or the rule's own lower cap), so one noisy rule cannot empty a dimension
/// alone. A dimension ends at 0–20, rounded to a half point. A dimension nobody
/// assessed has no score and is left out of the total: the overall score is the
/// assessed dimensions' sum scaled to 100 (sum × 100 ÷ (20 × assessed)), rounded
/// to one decimal, and there is none when no dimension was assessed. The band is
/// the first of the target level's bands whose minimum the score reaches,
/// written "{band}（{target}）".
score_card score_findings(const std::vector<finding>& findings, const baseline& base, std::string_view target,
                          const std::vector<check_tally>& checks);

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
