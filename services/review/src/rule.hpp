#pragma once
// What a rule is and what it reports. A rule family is one unit of checking
// (one .cpp under rules/) that may report under several rule ids; what each
// rule is called, which dimension and report it bears on, its severity and
// its texts come from the rule pack's data, not from the code.
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document.hpp"

namespace review {

struct rule_pack;

enum class severity { p0, p1, p2 };
std::string_view severity_name(severity s);  // "P0", "P1", "P2"

/// One rule as the pack describes it. `title` and `advice` are templates
/// whose {name} placeholders the rule fills.
struct rule_info {
    std::string id;
    std::string name;
    std::string dimension;  // one of the seven dimensions
    std::string report;     // "assess", "polish" or "refcheck"
    severity sev = severity::p2;
    std::string clause;
    std::string title;
    std::string advice;
    int max_findings = 30;  // findings kept per review; the rest are counted, not listed
    std::string group;      // the group the app lists the rule's findings under ("格式"); empty for none
};

struct finding {
    const rule_info* rule = nullptr;
    std::size_t paragraph = 0;  // position in document::paragraphs
    std::string quote;          // the paper's own words
    std::string title;
    std::string advice;
    std::optional<std::string> rewrite;
    std::optional<severity> sev;        // when a rule grades a finding above or below its usual severity
    std::optional<std::size_t> count;   // paragraphs (or sections) one finding stands for
    std::optional<std::string> clause;  // the clause broken, when it is not the rule's own
};

/// A candidate the rule itself rejected for want of evidence.
struct dropped_finding {
    const rule_info* rule = nullptr;
    std::size_t paragraph = 0;
    std::string quote;
    std::string reason;
};

struct rule_output {
    std::vector<finding> findings;
    std::vector<dropped_finding> dropped;
    std::vector<std::string> notices;  // remarks about the review itself, not about a passage
    /// Dimensions left partly unchecked, each with the reason: a dimension is
    /// never given full marks for what the rules could not check.
    std::vector<std::pair<std::string, std::string>> unassessed;
    std::vector<std::pair<std::string, std::string>> meta;  // fields the result's meta carries: "referenceEdition" …
};

/// What a review knows beyond the paper itself.
struct review_context {
    std::string discipline;
    std::string target;
    std::string report_format;  // "GB/T 7714-2015", "APA 7", …
    std::string language;
    std::string today;        // "YYYY-MM-DD", the day of the review
    std::string format_pack;  // the school's format pack id; empty: format is not checked
};

class rule_family {
public:
    virtual ~rule_family() = default;
    virtual rule_output check(const document& doc, const review_context& ctx) const = 0;
};

using family_factory = std::unique_ptr<rule_family> (*)(const rule_pack&);

/// Every family, in the order a review runs them; `label` names the phase shown while it runs.
struct family_entry {
    std::string_view label;
    family_factory make;
};
const std::vector<family_entry>& rule_families();

/// Fills {key} placeholders of a template; unknown placeholders stay as written.
std::string fill(std::string_view tpl, std::initializer_list<std::pair<std::string_view, std::string>> values);

}  // namespace review
