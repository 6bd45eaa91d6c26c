#pragma once
// A test that needs an outside program (ffmpeg, mencoder ...) or a tool of the build skips without it,
// so that a developer can run what can run. Under the test script (scripts/test.sh sets
// QUILLMARK_REQUIRE_TOOLS=1, and CI runs that script) a missing one fails the test instead: no test
// may vanish quietly where everything is meant to be installed.
#include <cstdlib>
#include <string>

namespace qmtest {

inline bool ToolsRequired() {
    const char* value = std::getenv("QUILLMARK_REQUIRE_TOOLS");
    return value && *value && std::string(value) != "0";
}

inline std::string ToolsRequiredNote() {
    return " (QUILLMARK_REQUIRE_TOOLS is set: a missing tool is a failure, not a skip)";
}

}  // namespace qmtest

// GoogleTest: skips the test with the reason, or fails it under the test script. Ends the test.
#define QM_GTEST_MISSING_TOOL(reason)                            \
    do {                                                         \
        if (::qmtest::ToolsRequired()) {                         \
            FAIL() << (reason) << ::qmtest::ToolsRequiredNote(); \
        } else {                                                 \
            GTEST_SKIP() << (reason);                            \
        }                                                        \
    } while (0)

// QtTest: the same for a test function; `reason` is a std::string.
#define QM_QTEST_MISSING_TOOL(reason)                                                                     \
    do {                                                                                                  \
        const std::string qmMissingToolWhy = (reason);                                                    \
        if (::qmtest::ToolsRequired()) QFAIL((qmMissingToolWhy + ::qmtest::ToolsRequiredNote()).c_str()); \
        QSKIP(qmMissingToolWhy.c_str());                                                                  \
    } while (0)
