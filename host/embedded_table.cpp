#include <array>

#include "store.hpp"

namespace duskfern {
namespace generated {
extern const embedded_file entry_document;
extern const embedded_file interface_script;
extern const embedded_file style_sheet;
}  // namespace generated

std::span<const embedded_file* const> embedded_files() {
    static constexpr std::array<const embedded_file*, 3> table{&generated::entry_document, &generated::interface_script,
                                                               &generated::style_sheet};
    return table;
}

}  // namespace duskfern
