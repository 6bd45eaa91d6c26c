#include "core/pmp_check.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace qm {

CheckSeverity CheckResult::Worst() const {
    CheckSeverity worst = CheckSeverity::Ok;
    for (const auto& f : findings) worst = std::max(worst, f.severity);
    return worst;
}

std::string WithinEveryLimitText() { return "within every limit"; }

CheckResult CheckPmpFile(const std::string& path) {
    CheckResult result;
    std::ifstream in(path, std::ios::binary);
    char header[8] = {};
    if (!in || !in.read(header, sizeof header)) {
        result.findings.push_back({CheckSeverity::NoPlayer, "not a PMP file: it cannot be read or is too short (every player)"});
        return result;
    }
    const bool magic = std::string(header, 4) == "pmpm";
    const uint32_t version = uint8_t(header[4]) | uint8_t(header[5]) << 8 | uint8_t(header[6]) << 16 |
                             uint32_t(uint8_t(header[7])) << 24;
    if (!magic || version != 1)
        result.findings.push_back({CheckSeverity::NoPlayer, "not a PMP file: no \"pmpm\" version 1 header (every player)"});
    return result;
}

}  // namespace qm
