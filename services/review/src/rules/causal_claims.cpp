// Not written yet: reports nothing.
#include "../rule_pack.hpp"

namespace review {

namespace {

class causal_claims final : public rule_family {
public:
    rule_output check(const document&, const review_context&) const override { return {}; }
};

}  // namespace

std::unique_ptr<rule_family> make_causal_claims(const rule_pack&) { return std::make_unique<causal_claims>(); }

}  // namespace review
