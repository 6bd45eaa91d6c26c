/*
 * Cuts a path by text alone, first after its last delimiter, then at the name's last dot.
 */
#include "core/batch/path_parts.h"

namespace qm {

PathParts SplitPath(std::string_view path, std::string_view delimiters) {
    PathParts parts;
    const size_t cut = path.find_last_of(delimiters);
    const size_t nameStart = cut == std::string_view::npos ? 0 : cut + 1;
    parts.dir = std::string(path.substr(0, nameStart));
    parts.name = std::string(path.substr(nameStart));
    // Searched in the name only, so with "/" as delimiter "a.b/c" has no extension.
    const size_t dot = parts.name.find_last_of('.');
    if (dot == std::string::npos) {
        parts.base = parts.name;
    } else {
        parts.extension = parts.name.substr(dot);
        parts.base = parts.name.substr(0, dot);
    }
    return parts;
}

}  // namespace qm
