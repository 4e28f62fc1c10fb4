#include "store.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace duskfern {

std::expected<std::string, std::string> decompress(const embedded_file& file) {
    std::string out(file.size, '\0');
    size_t decoded = out.size();
    const auto result = BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &decoded,
                                                reinterpret_cast<uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size)
        return std::unexpected("embedded file " + std::string(file.path) + " is corrupt");
    return out;
}

std::expected<store, std::string> store::build(std::span<const embedded_file* const> files) {
    store s;
    s.m_files.reserve(files.size());
    for (const embedded_file* file : files) {
        if (s.find(file->path)) return std::unexpected("embedded path repeats: " + std::string(file->path));
        auto bytes = decompress(*file);
        if (!bytes) return std::unexpected(bytes.error());
        s.m_files.push_back({file->path, file->content_type, std::move(*bytes)});
    }
    const auto entry = std::ranges::find(s.m_files, entry_document_path, &served_file::path);
    if (entry == s.m_files.end()) return std::unexpected("no entry document in the embedded store");
    s.m_entry_index = static_cast<std::size_t>(entry - s.m_files.begin());
    return s;
}

const served_file* store::find(std::string_view path) const {
    const auto it = std::ranges::find(m_files, path, &served_file::path);
    return it == m_files.end() ? nullptr : &*it;
}

const served_file& store::resolve(std::string_view path) const {
    if (path.empty() || path == "/") path = entry_document_path;
    if (const served_file* file = find(path)) return *file;
    return m_files[m_entry_index];
}

}  // namespace duskfern
