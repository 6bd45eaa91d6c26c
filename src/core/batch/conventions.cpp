/*
 * Supplies the Windows and POSIX spellings of batch paths and applies the chosen one to path
 * pieces.
 */
#include "core/batch/conventions.h"

#include "core/batch/cyr_to_oem.h"

namespace qm {

BatchConventions BatchConventions::Windows() { return BatchConventions{'\\', true, "\\:"}; }

BatchConventions BatchConventions::Posix() { return BatchConventions{'/', false, "/"}; }

BatchConventions BatchConventions::Native() {
#ifdef _WIN32
    return Windows();
#else
    return Posix();
#endif
}

std::string BatchConventions::Rel(std::string_view windowsRelativePath) const {
    std::string path(windowsRelativePath);
    for (char& c : path) {
        if (c == '\\') c = separator;
    }
    return path;
}

// Call once per piece: a second pass changes some letters again, as 0xF0 becomes 0xE0 and then
// 0xA0.
void BatchConventions::ToOem(std::string& piece) const {
    if (oemConversion) CyrToOem(piece);
}

}  // namespace qm
