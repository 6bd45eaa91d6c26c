/*
 * Reads the CPU affinity mask and the physical page count from the kernel, leaving one core and
 * unknown memory where neither can be had.
 */
#include "platform/processors.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qm {

UsableMachine UsableMachineNow() {
    UsableMachine m;
    // The affinity mask, grown until it holds every processor the kernel knows.
    for (int count = 1024; count <= 1 << 16; count *= 2) {
        cpu_set_t* set = CPU_ALLOC(count);
        if (!set) break;
        const size_t size = CPU_ALLOC_SIZE(count);
        CPU_ZERO_S(size, set);
        const int rc = sched_getaffinity(0, size, set);
        const int n = rc == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (rc == 0) {
            m.cores = std::max(1, n);
            break;
        }
        // EINVAL means the mask was too small, so the loop doubles it (1024, 2048, up to 65536);
        // another error falls back to the online processors.
        if (errno != EINVAL) {
            m.cores = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
            break;
        }
    }
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) m.memoryBytes = uint64_t(pages) * uint64_t(page);
    return m;
}

}  // namespace qm
