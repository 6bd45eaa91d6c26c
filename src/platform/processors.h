#pragma once
// What of the machine this process may use: the cores its CPU affinity allows (a program started
// under `taskset -c 0,1` has two, whatever the machine has) and the machine's memory.
#include <cstdint>

namespace qm {

struct UsableMachine {
    int cores = 1;             // at least 1
    uint64_t memoryBytes = 0;  // 0: unknown
};

UsableMachine UsableMachineNow();

}  // namespace qm
