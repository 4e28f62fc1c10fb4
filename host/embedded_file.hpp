#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace duskfern {

/// One interface file compiled into the executable, Brotli-compressed.
struct embedded_file {
    std::string_view path;          ///< absolute request path, e.g. "/index.html"
    std::string_view content_type;  ///< chosen from the extension at build time
    std::span<const unsigned char> compressed;
    std::size_t size;  ///< decompressed length, checked after decoding
};

}  // namespace duskfern
