#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "embedded_file.hpp"

namespace duskfern {

/// A file as served to the web engine: decompressed bytes and content type.
struct served_file {
    std::string_view path;
    std::string_view content_type;
    std::string bytes;
};

/// The embedded interface store: a table of request path -> file, decoded
/// once when built. It never touches the disk.
class store {
public:
    /// Decodes every entry; fails if an entry is corrupt, a path repeats, or
    /// there is no entry document.
    static std::expected<store, std::string> build(std::span<const embedded_file* const> files);

    /// "" and "/" give the entry document; a known path gives its file; any
    /// other path gives the entry document too, so client-side routes load.
    const served_file& resolve(std::string_view path) const;

    /// Exact lookup without fallback; nullptr when the path is unknown.
    const served_file* find(std::string_view path) const;

    std::span<const served_file> files() const { return m_files; }

private:
    std::vector<served_file> m_files;
    std::size_t m_entry_index = 0;
};

/// Brotli-decodes one embedded file, checking its declared size.
std::expected<std::string, std::string> decompress(const embedded_file& file);

/// The files compiled into this executable.
std::span<const embedded_file* const> embedded_files();

inline constexpr std::string_view entry_document_path = "/index.html";

}  // namespace duskfern
