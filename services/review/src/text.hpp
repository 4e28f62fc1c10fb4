#pragma once
// UTF-8 text helpers shared by the rules. Everything is measured in Unicode
// code points: "a sentence over 60 characters" means 60 code points, so one
// Chinese character counts once, as a reader counts it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace review {

/// Decodes UTF-8 into code points. Invalid bytes become U+FFFD, so a broken
/// paragraph is still reviewed rather than refused.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t cp);

/// Number of code points in a UTF-8 text.
std::size_t char_count(std::string_view text);

/// CJK unified ideographs (the basic block and extension A).
bool is_han(char32_t cp);
/// Whitespace as a paper's text may carry it (ASCII, no-break and ideographic spaces).
bool is_space(char32_t cp);

/// Whether a text is written mainly in Chinese: at least half of its letters
/// (Han, Latin, kana and other scripts; not digits, spaces or punctuation) are Han.
bool mainly_chinese(std::u32string_view text);
bool contains_han(std::u32string_view text);

/// Trims whitespace at both ends.
std::string trim(std::string_view text);

/// Lower-cases ASCII letters only: other bytes, the UTF-8 of Chinese text among them, pass unchanged.
std::string ascii_lower(std::string_view text);

/// One sentence of a paragraph: its text (terminator included) and where it
/// starts, in bytes, within the paragraph's text.
struct sentence {
    std::string text;
    std::size_t offset = 0;
};

/// Splits a paragraph into sentences at 。！？!? and the ellipsis "……", keeping
/// closing quotes and brackets that follow a terminator with the sentence.
/// A half-width "." ends a sentence only between Chinese sentences ("重视.本文");
/// in numbers, abbreviations and references it does not.
std::vector<sentence> split_sentences(std::string_view paragraph);

/// The sentence's length without its terminator, closing marks and surrounding whitespace.
std::size_t sentence_length(std::string_view sentence_text);

/// The sentence's length as a reader counts it: each Chinese character is
/// one unit, and so is each Latin word or number ("ISO9000", "3.94", "COVID-19");
/// punctuation and spaces count nothing.
std::size_t reading_length(std::string_view sentence_text);

/// Cuts a text to at most `max_chars` code points, adding "…" when it was cut.
std::string clip(std::string_view text, std::size_t max_chars);

/// Replaces every occurrence of `from` with `to`.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

/// Counts non-overlapping occurrences of `needle`.
std::size_t count_occurrences(std::string_view text, std::string_view needle);

}  // namespace review
