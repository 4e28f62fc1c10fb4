#include "pdf_text.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/JSON.hh>  // ahead of QPDF*.hh, whose vectors of JSON need the whole type
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFWriter.hh>
#include <system_error>
#include <vector>

namespace duskfern {

namespace fs = std::filesystem;

namespace {

struct ideograph_row {
    char32_t first;
    char32_t last;
    char32_t ideograph;
};

constexpr ideograph_row ideograph_rows[] = {
#include "ideograph_table.inc"
};

// ---- UTF-16BE, as ToUnicode destinations are written -----------------------

std::vector<char32_t> decode_utf16be(std::string_view bytes) {
    std::vector<char32_t> out;
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
        const char32_t unit =
            (char32_t(static_cast<unsigned char>(bytes[k])) << 8) | char32_t(static_cast<unsigned char>(bytes[k + 1]));
        if (unit >= 0xDC00 && unit <= 0xDFFF && !out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) {
            out.back() = 0x10000 + ((out.back() - 0xD800) << 10) + (unit - 0xDC00);
        } else {
            out.push_back(unit);
        }
    }
    return out;
}

void append_unit(std::string& out, char32_t unit) {
    out.push_back(static_cast<char>((unit >> 8) & 0xFF));
    out.push_back(static_cast<char>(unit & 0xFF));
}

std::string encode_utf16be(const std::vector<char32_t>& code_points) {
    std::string out;
    for (char32_t c : code_points) {
        if (c >= 0x10000) {
            append_unit(out, 0xD800 + ((c - 0x10000) >> 10));
            append_unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            append_unit(out, c);
        }
    }
    return out;
}

/// The destination with its radicals replaced, or nullopt when it has none.
std::optional<std::string> mended_destination(std::string_view utf16) {
    auto code_points = decode_utf16be(utf16);
    bool changed = false;
    for (auto& c : code_points) {
        const char32_t unified = unified_ideograph(c);
        changed |= unified != c;
        c = unified;
    }
    if (!changed) return std::nullopt;
    return encode_utf16be(code_points);
}

// ---- The CMap, read with the PDF tokenizer ----------------------------------

/// One mapping: a single code (first == last) or a range of codes, whose
/// destinations are either one start value counted up (`destinations` holds
/// one) or listed one by one.
struct mapping {
    std::string first;
    std::string last;
    std::vector<std::string> destinations;
    bool listed = false;
};

struct parsed_cmap {
    std::vector<std::pair<std::string, std::string>> code_space;
    std::vector<mapping> mappings;
};

using token = QPDFTokenizer::Token;

class cmap_reader {
public:
    explicit cmap_reader(std::string_view text)
        : m_input(std::make_shared<BufferInputSource>("ToUnicode", std::string(text))) {
        m_tokenizer.allowEOF();
    }

    std::optional<parsed_cmap> read() {
        parsed_cmap cmap;
        for (;;) {
            const token t = next();
            if (t.getType() == QPDFTokenizer::tt_eof) return cmap;
            if (t.getType() == QPDFTokenizer::tt_bad) return std::nullopt;
            if (t.getType() != QPDFTokenizer::tt_word) continue;
            const std::string& word = t.getValue();
            bool read_ok = true;
            if (word == "begincodespacerange") {
                read_ok = read_pairs("endcodespacerange", [&](std::string a, std::string b) {
                    cmap.code_space.emplace_back(std::move(a), std::move(b));
                });
            } else if (word == "beginbfchar") {
                read_ok = read_pairs("endbfchar", [&](const std::string& code, std::string dst) {
                    cmap.mappings.push_back({code, code, {std::move(dst)}, false});
                });
            } else if (word == "beginbfrange") {
                read_ok = read_ranges(cmap.mappings);
            } else if (word.starts_with("begincid") || word.starts_with("beginnotdef")) {
                return std::nullopt;  // not a ToUnicode map
            }
            if (!read_ok) return std::nullopt;
        }
    }

private:
    token next() { return m_tokenizer.readToken(m_input, "ToUnicode", true); }

    template <typename Take>
    bool read_pairs(std::string_view end, Take take) {
        for (;;) {
            const token a = next();
            if (a.getType() == QPDFTokenizer::tt_word && a.getValue() == end) return true;
            const token b = next();
            if (a.getType() != QPDFTokenizer::tt_string || b.getType() != QPDFTokenizer::tt_string) return false;
            take(a.getValue(), b.getValue());
        }
    }

    bool read_ranges(std::vector<mapping>& out) {
        for (;;) {
            const token first = next();
            if (first.getType() == QPDFTokenizer::tt_word && first.getValue() == "endbfrange") return true;
            const token last = next();
            if (first.getType() != QPDFTokenizer::tt_string || last.getType() != QPDFTokenizer::tt_string) return false;
            mapping m{first.getValue(), last.getValue(), {}, false};
            const token dst = next();
            if (dst.getType() == QPDFTokenizer::tt_string) {
                m.destinations.push_back(dst.getValue());
            } else if (dst.getType() == QPDFTokenizer::tt_array_open) {
                m.listed = true;
                for (token item = next(); item.getType() != QPDFTokenizer::tt_array_close; item = next()) {
                    if (item.getType() != QPDFTokenizer::tt_string) return false;
                    m.destinations.push_back(item.getValue());
                }
            } else {
                return false;
            }
            out.push_back(std::move(m));
        }
    }

    std::shared_ptr<InputSource> m_input;
    QPDFTokenizer m_tokenizer;
};

/// The codes of a range: they differ in the last byte only.
std::optional<std::vector<std::string>> codes_of(const mapping& m) {
    if (m.first.empty() || m.first.size() != m.last.size() ||
        m.first.substr(0, m.first.size() - 1) != m.last.substr(0, m.last.size() - 1))
        return std::nullopt;
    const auto lo = static_cast<unsigned char>(m.first.back()), hi = static_cast<unsigned char>(m.last.back());
    if (lo > hi) return std::nullopt;
    std::vector<std::string> codes;
    for (unsigned value = lo; value <= hi; ++value) {
        std::string code = m.first;
        code.back() = static_cast<char>(value);
        codes.push_back(std::move(code));
    }
    return codes;
}

/// The destination of the code `offset` places into a counted range: its last
/// UTF-16 unit counted up, as readers of these maps do.
std::optional<std::string> counted_destination(const std::string& start, unsigned offset) {
    if (start.size() < 2 || start.size() % 2 != 0) return std::nullopt;
    const unsigned unit = (unsigned(static_cast<unsigned char>(start[start.size() - 2])) << 8) |
                          unsigned(static_cast<unsigned char>(start.back()));
    if (unit + offset > 0xFFFF) return std::nullopt;
    std::string out = start;
    out[out.size() - 2] = static_cast<char>(((unit + offset) >> 8) & 0xFF);
    out.back() = static_cast<char>((unit + offset) & 0xFF);
    return out;
}

/// The single mappings a range stands for, each destination mended, or
/// nullopt when the range maps to no radical (it is then kept as it is).
std::optional<std::vector<mapping>> mended_singles(const mapping& m, bool& unreadable) {
    const auto codes = codes_of(m);
    if (!codes || (m.listed && m.destinations.size() < codes->size())) {
        unreadable = true;
        return std::nullopt;
    }
    std::vector<mapping> singles;
    bool changed = false;
    for (unsigned k = 0; k < codes->size(); ++k) {
        const auto dst =
            m.listed ? std::optional<std::string>(m.destinations[k]) : counted_destination(m.destinations.front(), k);
        if (!dst) {
            unreadable = true;
            return std::nullopt;
        }
        const auto mended = mended_destination(*dst);
        changed |= mended.has_value();
        singles.push_back({(*codes)[k], (*codes)[k], {mended.value_or(*dst)}, false});
    }
    if (!changed) return std::nullopt;
    return singles;
}

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "<";
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
    out.push_back('>');
    return out;
}

/// Writes blocks of at most 100 entries, the most a CMap block may hold.
template <typename Entry>
void write_blocks(std::string& out, const std::vector<Entry>& entries, std::string_view name,
                  void (*write)(std::string&, const Entry&)) {
    for (std::size_t start = 0; start < entries.size(); start += 100) {
        const std::size_t count = std::min<std::size_t>(100, entries.size() - start);
        out += std::to_string(count) + " begin" + std::string(name) + "\n";
        for (std::size_t k = start; k < start + count; ++k) write(out, entries[k]);
        out += "end" + std::string(name) + "\n";
    }
}

std::string write_cmap(const parsed_cmap& cmap, const std::vector<mapping>& singles,
                       const std::vector<mapping>& ranges) {
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n";
    write_blocks<std::pair<std::string, std::string>>(out, cmap.code_space, "codespacerange",
                                                      [](std::string& o, const std::pair<std::string, std::string>& r) {
                                                          o += hex(r.first) + " " + hex(r.second) + "\n";
                                                      });
    write_blocks<mapping>(out, singles, "bfchar", [](std::string& o, const mapping& m) {
        o += hex(m.first) + " " + hex(m.destinations.front()) + "\n";
    });
    write_blocks<mapping>(out, ranges, "bfrange", [](std::string& o, const mapping& m) {
        o += hex(m.first) + " " + hex(m.last) + " ";
        if (!m.listed) {
            o += hex(m.destinations.front());
        } else {
            o += "[";
            for (std::size_t k = 0; k < m.destinations.size(); ++k) o += (k ? " " : "") + hex(m.destinations[k]);
            o += "]";
        }
        o += "\n";
    });
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

}  // namespace

char32_t unified_ideograph(char32_t code_point) {
    const auto* end = std::end(ideograph_rows);
    const auto* row = std::upper_bound(std::begin(ideograph_rows), end, code_point,
                                       [](char32_t c, const ideograph_row& r) { return c < r.first; });
    if (row == std::begin(ideograph_rows)) return code_point;
    --row;
    return code_point <= row->last ? row->ideograph : code_point;
}

std::optional<std::string> mend_to_unicode_cmap(std::string_view text) {
    std::optional<parsed_cmap> cmap;
    try {
        cmap = cmap_reader(text).read();
    } catch (const std::exception&) {
        return std::nullopt;  // the tokenizer gave up: a map it cannot read is left as it is
    }
    if (!cmap || cmap->code_space.empty()) return std::nullopt;
    std::vector<mapping> singles, ranges;
    bool changed = false, unreadable = false;
    for (const auto& m : cmap->mappings) {
        if (m.first == m.last && !m.listed) {
            const auto mended = mended_destination(m.destinations.front());
            changed |= mended.has_value();
            singles.push_back({m.first, m.last, {mended.value_or(m.destinations.front())}, false});
        } else if (auto split = mended_singles(m, unreadable)) {
            changed = true;
            singles.insert(singles.end(), split->begin(), split->end());
        } else if (unreadable) {
            return std::nullopt;
        } else {
            ranges.push_back(m);
        }
    }
    if (!changed) return std::nullopt;
    return write_cmap(*cmap, singles, ranges);
}

std::expected<mended_pdf, std::string> mend_pdf_text(const fs::path& file) {
    const fs::path partial = file.string() + ".part";
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(file.c_str());
        mended_pdf result;
        result.pages = static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
        for (auto& object : pdf.getAllObjects()) {
            if (!object.isDictionary() || !object.hasKey("/ToUnicode")) continue;
            auto map = object.getKey("/ToUnicode");
            if (!map.isStream()) continue;
            const auto data = map.getStreamData(qpdf_dl_generalized);
            const std::string_view text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
            const auto mended = mend_to_unicode_cmap(text);
            if (!mended) continue;
            map.replaceStreamData(*mended, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
            ++result.maps_mended;
        }
        if (result.maps_mended == 0) return result;
        {
            QPDFWriter writer(pdf, partial.c_str());
            writer.setCompressStreams(true);
            writer.write();
        }
        std::error_code ec;
        fs::rename(partial, file, ec);
        if (ec) {
            fs::remove(partial, ec);
            return std::unexpected("无法写入 " + file.string());
        }
        return result;
    } catch (const std::exception& e) {
        std::error_code ec;
        fs::remove(partial, ec);
        return std::unexpected(std::string("无法读取 PDF：") + e.what());
    }
}

}  // namespace duskfern
