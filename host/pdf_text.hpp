#pragma once

// Text a reader copies or searches in a printed PDF comes from each font's
// ToUnicode map. The printing engine builds that map by looking each glyph up
// backwards in the font's character map and keeping the lowest code point that
// draws it. CJK fonts draw a Kangxi radical (U+2F00–U+2FDF), a supplement
// radical (U+2E80–U+2EFF) or a stroke (U+31C0–U+31EF) with the very glyph of
// the unified ideograph, and those blocks come first: 文 is copied as ⽂. The
// maps are mended after printing; the pages themselves are left as they are.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace duskfern {

/// The unified ideograph a CJK radical or stroke stands for (⽂ → 文, ⻅ → 见);
/// any other code point is given back unchanged.
char32_t unified_ideograph(char32_t code_point);

/// A ToUnicode CMap with every radical or stroke it maps to replaced by its
/// unified ideograph; nullopt when nothing in it needs that, or when it cannot
/// be read (it is then left as it is).
std::optional<std::string> mend_to_unicode_cmap(std::string_view text);

struct mended_pdf {
    int pages = 0;
    int maps_mended = 0;
};

/// Mends every ToUnicode map of the PDF file in place (written beside it, then
/// moved over it); a file with nothing to mend is not rewritten.
std::expected<mended_pdf, std::string> mend_pdf_text(const std::filesystem::path& file);

}  // namespace duskfern
