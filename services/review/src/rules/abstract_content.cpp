// Not written yet: reports nothing.
#include "../rule_pack.hpp"

namespace review {

namespace {

class abstract_content final : public rule_family {
public:
    rule_output check(const document&, const review_context&) const override { return {}; }
};

}  // namespace

std::unique_ptr<rule_family> make_abstract_content(const rule_pack&) { return std::make_unique<abstract_content>(); }

}  // namespace review
