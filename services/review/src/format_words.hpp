#pragma once
// Comparing the formatting of a paragraph with what a format regulation asks
// of its role, and saying the difference in a student's words.
#include <string>
#include <vector>

#include "format_pack.hpp"

namespace review {

/// One property that departs: what the rule asks and what the document has, both in words.
struct departure {
    std::string property;  // "size", "eastAsiaFont", … (what kind of departure it is)
    std::string expected;
    std::string actual;
};

/// What the text of a paragraph or run holds, since a font slot matters only for its own script.
struct script_use {
    bool han = false;
    bool latin = false;  // Latin letters or digits
};
script_use scripts_of(std::string_view text);

/// The paragraph-level departures of `props` from `rule` (fonts, size, weight, alignment, indent,
/// line spacing, spacing before and after); `chars` is the paragraph's length in characters.
std::vector<departure> paragraph_departures(const format_props& props, const role_format& rule, script_use use,
                                            std::size_t chars);
/// The departures of a run's own type (fonts, size, weight) from `rule`.
std::vector<departure> run_departures(const format_props& props, const role_format& rule, script_use use);

/// "小四号宋体、1.5 倍行距": the expected (or actual) side of the departures, size and font joined.
std::string expected_words(const std::vector<departure>& list);
std::string actual_words(const std::vector<departure>& list);

}  // namespace review
