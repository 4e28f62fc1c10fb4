// Not written yet: reports nothing.
#include "../rule_pack.hpp"

namespace review {

namespace {

class reference_entries final : public rule_family {
public:
    rule_output check(const document&, const review_context&) const override { return {}; }
};

}  // namespace

std::unique_ptr<rule_family> make_reference_entries(const rule_pack&) { return std::make_unique<reference_entries>(); }

}  // namespace review
