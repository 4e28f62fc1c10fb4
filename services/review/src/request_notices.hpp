#pragma once
// What the service says about the request itself: a discipline it has no term
// groups for, and the knowledge bases and checks the user asked for that it
// does not run. These go first in the result's notices, so the app can show
// plainly what was not checked.
#include <string>
#include <vector>

#include "rule_pack.hpp"
#include "submission.hpp"

namespace review {

/// The discipline whose term groups a review uses: the name when the client sent one.
std::string review_discipline(const review_config& cfg);

std::vector<std::string> request_notices(const review_config& cfg, const rule_pack& pack);

}  // namespace review
