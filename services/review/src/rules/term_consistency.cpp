// Not written yet: reports nothing.
#include "../rule_pack.hpp"

namespace review {

namespace {

class term_consistency final : public rule_family {
public:
    rule_output check(const document&, const review_context&) const override { return {}; }
};

}  // namespace

std::unique_ptr<rule_family> make_term_consistency(const rule_pack&) { return std::make_unique<term_consistency>(); }

}  // namespace review
