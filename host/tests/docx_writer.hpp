// Writes small .docx packages for the window tests: headings and paragraphs of
// plain text in WordprocessingML, stored (not deflated) in a zip.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace docx_writer {

/// A paragraph's text and its style id ("" for body text, "Heading1" for a chapter).
using paragraph = std::pair<std::string, std::string>;

inline std::uint32_t crc32(const std::string& data) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; n++) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char byte : data) c = table[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

inline std::string escaped(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '&')
            out += "&amp;";
        else if (ch == '<')
            out += "&lt;";
        else if (ch == '>')
            out += "&gt;";
        else
            out += ch;
    }
    return out;
}

inline std::string document_xml(const std::vector<paragraph>& paragraphs) {
    std::string body;
    for (const auto& [text, style] : paragraphs) {
        body += "<w:p>";
        if (!style.empty()) body += "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>";
        body += "<w:r><w:t xml:space=\"preserve\">" + escaped(text) + "</w:t></w:r></w:p>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
           body + "</w:body></w:document>";
}

inline void put16(std::string& out, unsigned v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

/// The zip of `entries`, each stored as it is.
inline std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out, directory;
    for (const auto& [name, data] : entries) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        const auto crc = crc32(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        std::string common;
        put16(common, 20), put16(common, 0x0800), put16(common, 0);  // version, UTF-8 names, stored
        put16(common, 0), put16(common, 0x21);                       // time, date (1980-01-01)
        put32(common, crc), put32(common, size), put32(common, size);
        put16(common, unsigned(name.size())), put16(common, 0);
        put32(out, 0x04034b50), out += common, out += name, out += data;
        put32(directory, 0x02014b50), put16(directory, 20), directory += common;
        put16(directory, 0), put16(directory, 0), put16(directory, 0), put32(directory, 0), put32(directory, offset);
        directory += name;
    }
    const auto directory_at = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50), put16(out, 0), put16(out, 0);
    put16(out, unsigned(entries.size())), put16(out, unsigned(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size())), put32(out, directory_at), put16(out, 0);
    return out;
}

inline void write(const std::filesystem::path& path, const std::vector<paragraph>& paragraphs) {
    const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    const std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"/word/document.xml\"/></Relationships>";
    std::ofstream(path, std::ios::binary) << stored_zip(
        {{"[Content_Types].xml", types}, {"_rels/.rels", rels}, {"word/document.xml", document_xml(paragraphs)}});
}

}  // namespace docx_writer
