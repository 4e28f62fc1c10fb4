#include "text.hpp"

#include <algorithm>

namespace review {

namespace {

constexpr char32_t replacement = 0xFFFD;

bool is_terminator(char32_t cp) { return cp == U'。' || cp == U'！' || cp == U'？' || cp == U'!' || cp == U'?'; }

// A line break inside a paragraph (Word's manual break, sent as "\n"; "\v" and
// the Unicode separators as other editors write it) ends the line's sentence.
bool is_line_break(char32_t cp) { return cp == U'\n' || cp == U'\v' || cp == U'\r' || cp == 0x2028 || cp == 0x2029; }

bool is_closing_mark(char32_t cp) {
    return cp == U'”' || cp == U'’' || cp == U'」' || cp == U'』' || cp == U'）' || cp == U')' || cp == U'》' ||
           cp == U'"' || cp == U'\'';
}

// Reads one code point at `pos`, advancing it; invalid sequences yield U+FFFD
// and consume one byte.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        ++pos;
        return replacement;
    }
    if (pos + extra >= s.size()) {
        ++pos;
        return replacement;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[pos + k]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return replacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t min_for[] = {0, 0x80, 0x800, 0x10000};
    if (cp < min_for[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return replacement;
    }
    pos += extra + 1;
    return cp;
}

}  // namespace

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) out.push_back(next_code_point(text, pos));
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encode_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char32_t cp : text) append_utf8(out, cp);
    return out;
}

std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); ++n) next_code_point(text, pos);
    return n;
}

bool is_han(char32_t cp) { return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF); }

bool is_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0xA0 || cp == 0x3000 || cp == 0xFEFF ||
           (cp >= 0x2000 && cp <= 0x200B) || cp == 0x202F || cp == 0x205F;
}

namespace {

bool is_punctuation_or_symbol(char32_t cp) {
    return (cp >= 0x2000 && cp <= 0x206F) || (cp >= 0x3000 && cp <= 0x303F) || (cp >= 0xFF00 && cp <= 0xFF20) ||
           (cp >= 0xFF3B && cp <= 0xFF40) || (cp >= 0xFF5B && cp <= 0xFF65) || (cp >= 0x00A0 && cp <= 0x00BF) ||
           cp == 0xFFFD;
}

bool is_letter(char32_t cp) {
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    return !is_space(cp) && !is_punctuation_or_symbol(cp) && !(cp >= 0xFF10 && cp <= 0xFF19);
}

}  // namespace

bool mainly_chinese(std::u32string_view text) {
    std::size_t han = 0, letters = 0;
    for (char32_t cp : text) {
        if (is_han(cp)) ++han;
        if (is_letter(cp)) ++letters;
    }
    return han > 0 && han * 2 >= letters;
}

bool contains_han(std::u32string_view text) { return std::any_of(text.begin(), text.end(), is_han); }

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string trim(std::string_view text) {
    const auto cps = decode_utf8(text);
    std::size_t b = 0, e = cps.size();
    while (b < e && is_space(cps[b])) ++b;
    while (e > b && is_space(cps[e - 1])) --e;
    return encode_utf8(std::u32string_view(cps).substr(b, e - b));
}

namespace {

// A half-width "." typed for "。": Chinese or a closing quote or bracket before
// it, and Chinese, a digit, an opening mark or the paragraph's end after it.
// "3.5", "et al." and "Fig.2" keep theirs: a Latin letter or digit precedes them.
// After a half-width closing mark (the mark of an English quotation as often
// as of a Chinese one) only Chinese after the stop makes it a Chinese sentence end.
bool ends_chinese_sentence(char32_t before, std::string_view paragraph, std::size_t after) {
    const bool wide_close = before == U'”' || before == U'’' || before == U'）' || before == U'》' || before == U'」' ||
                            before == U'』' || before == U'】' || before == U'〕';
    const bool narrow_close = before == U')' || before == U'"' || before == U']';
    if (!is_han(before) && !wide_close && !narrow_close) return false;
    while (after < paragraph.size()) {
        const char32_t next = next_code_point(paragraph, after);
        if (is_line_break(next)) return true;
        if (is_space(next)) continue;
        if (narrow_close) return is_han(next);
        return is_han(next) || (next >= U'0' && next <= U'9') || next == U'“' || next == U'（' || next == U'《' ||
               next == U'「' || next == U'【';
    }
    return !narrow_close;
}

}  // namespace

std::vector<sentence> split_sentences(std::string_view paragraph) {
    std::vector<sentence> out;
    std::size_t start = 0, pos = 0;
    auto flush = [&](std::size_t end) {
        const auto piece = paragraph.substr(start, end - start);
        if (!trim(piece).empty()) out.push_back({std::string(piece), start});
        start = end;
    };
    char32_t before = 0;
    while (pos < paragraph.size()) {
        const char32_t cp = next_code_point(paragraph, pos);
        bool ends =
            is_terminator(cp) || is_line_break(cp) || (cp == U'.' && ends_chinese_sentence(before, paragraph, pos));
        before = cp;
        if (cp == U'…') {  // "……" ends a sentence; a lone "…" does not
            std::size_t look = pos;
            ends = look < paragraph.size() && next_code_point(paragraph, look) == U'…';
            if (ends) pos = look;
        }
        if (!ends) continue;
        // Doubled terminators ("？！") and closing marks stay with this sentence.
        for (std::size_t look = pos; look < paragraph.size();) {
            const char32_t next = next_code_point(paragraph, look);
            if (!is_terminator(next) && !is_closing_mark(next)) break;
            pos = look;
        }
        flush(pos);
    }
    if (start < paragraph.size()) flush(paragraph.size());
    return out;
}

std::size_t sentence_length(std::string_view sentence_text) {
    const auto cps = decode_utf8(sentence_text);
    std::size_t b = 0, e = cps.size();
    while (b < e && is_space(cps[b])) ++b;
    while (e > b &&
           (is_space(cps[e - 1]) || is_terminator(cps[e - 1]) || is_closing_mark(cps[e - 1]) || cps[e - 1] == U'…'))
        --e;
    return e - b;
}

std::size_t reading_length(std::string_view sentence_text) {
    const auto cps = decode_utf8(sentence_text);
    auto is_word_char = [](char32_t cp) {
        return (cp >= U'0' && cp <= U'9') || (cp >= U'a' && cp <= U'z') || (cp >= U'A' && cp <= U'Z') ||
               (cp >= 0xFF10 && cp <= 0xFF19) || (cp >= 0xFF21 && cp <= 0xFF3A) || (cp >= 0xFF41 && cp <= 0xFF5A) ||
               (cp >= 0xC0 && cp < 0x2000 && is_letter(cp));
    };
    // Joiners inside a word or number: "3.94", "1,024", "COVID-19", "don't", "km/h".
    auto joins = [](char32_t cp) { return cp == U'.' || cp == U',' || cp == U'-' || cp == U'\'' || cp == U'/'; };
    std::size_t units = 0;
    for (std::size_t k = 0; k < cps.size(); ++k) {
        if (is_han(cps[k]) || (is_letter(cps[k]) && !is_word_char(cps[k]))) {
            ++units;
        } else if (is_word_char(cps[k])) {
            ++units;
            while (k + 1 < cps.size() &&
                   (is_word_char(cps[k + 1]) || (joins(cps[k + 1]) && k + 2 < cps.size() && is_word_char(cps[k + 2]))))
                ++k;
        }
    }
    return units;
}

std::string clip(std::string_view text, std::size_t max_chars) {
    const auto cps = decode_utf8(text);
    if (cps.size() <= max_chars) return std::string(text);
    return encode_utf8(std::u32string_view(cps).substr(0, max_chars)) + "…";
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
    }
    out.append(text.substr(pos));
    return out;
}

std::size_t count_occurrences(std::string_view text, std::string_view needle) {
    if (needle.empty()) return 0;
    std::size_t n = 0;
    for (std::size_t pos = 0; (pos = text.find(needle, pos)) != std::string_view::npos; pos += needle.size()) ++n;
    return n;
}

}  // namespace review
