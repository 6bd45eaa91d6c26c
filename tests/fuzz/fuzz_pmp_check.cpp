// Fuzz target: any bytes as a PMP file, through the whole check.
#include <cstddef>
#include <cstdint>

#include "core/pmp/pmp_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qm::CheckResult r = qm::CheckPmpBytes(data, size);
    // Every file the check cannot call good gets at least one finding, and each finding says something.
    for (const auto& f : r.findings)
        if (f.text.empty() || f.severity == qm::CheckSeverity::Ok) __builtin_trap();
    if (size < 8 && r.findings.empty()) __builtin_trap();
    return 0;
}
