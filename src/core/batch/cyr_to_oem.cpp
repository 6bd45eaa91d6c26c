#include "core/batch/cyr_to_oem.h"

namespace qm {

void CyrToOem(std::string& piece) {
    for (char& ch : piece) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if (b == 0xA8) {
            ch = static_cast<char>(0xF0);  // capital IO
        } else if (b == 0xB8) {
            ch = static_cast<char>(0xF1);  // small io
        } else if (b >= 0xC0 && b <= 0xEF) {
            ch = static_cast<char>(b - 0x40);  // A .. YA, a .. pe
        } else if (b >= 0xF0) {
            ch = static_cast<char>(b - 0x10);  // er .. ya
        }
    }
}

}  // namespace qm
