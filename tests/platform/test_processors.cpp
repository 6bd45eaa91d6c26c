#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "platform/processors.h"

namespace {

// The cores counted are the ones the process may run on: two allowed of many count as two.
TEST(UsableMachine, CountsTheCoresTheAffinityAllows) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    const int allowed = CPU_COUNT(&before);
    EXPECT_EQ(qm::UsableMachineNow().cores, allowed);
    EXPECT_GT(qm::UsableMachineNow().memoryBytes, uint64_t(64) << 20);
    if (allowed < 2) GTEST_SKIP() << "one core allowed: nothing to narrow";

    // A thread of its own narrows its mask (the calling thread's is the one read), as taskset would.
    std::thread narrowed([&] {
        cpu_set_t two;
        CPU_ZERO(&two);
        int taken = 0;
        for (int c = 0; c < CPU_SETSIZE && taken < 2; ++c)
            if (CPU_ISSET(c, &before)) {
                CPU_SET(c, &two);
                ++taken;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
        EXPECT_EQ(qm::UsableMachineNow().cores, 2);
    });
    narrowed.join();
}

}  // namespace
