#!/usr/bin/env bash
# One command: install what is needed, build everything, run every test.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
# The code follows .clang-format: a file that drifted is named here (scripts/format.sh mends it).
bash "$here/scripts/format.sh" --check
# The test build treats warnings as errors: a warning on a project line is a fault not yet found.
QUILLMARK_CONFIGURE_ARGS="-DQUILLMARK_WERROR=ON" bash "$here/scripts/build.sh"
build="${QUILLMARK_BUILD_DIR:-$here/build}"
# A test must never power the machine off: the interpreter refuses "shutdown -s" under this guard
# unless a test names a harmless stand-in.
export QUILLMARK_TEST_GUARD=1
export QT_QPA_PLATFORM=offscreen
# Everything is installed above, so a test that finds a tool missing fails instead of skipping, and a
# QtTest program whose every test skipped fails (tests/require_tools.h, tests/run_qtest.sh).
export QUILLMARK_REQUIRE_TOOLS="${QUILLMARK_REQUIRE_TOOLS:-1}"
if [ -x "$here/scripts/fuzz-smoke.sh" ] || [ -f "$here/scripts/fuzz-smoke.sh" ]; then
  bash "$here/scripts/fuzz-smoke.sh"
fi
# The core, platform and tool tests once more with AddressSanitizer and UndefinedBehaviorSanitizer, in
# a build folder of their own: the tools fill FFmpeg's structures and parse outside files, where a field
# left uninitialised, a read past an end or an overflow shows only on some inputs. Warnings stay
# warnings there (the sanitizers make the compiler's flow analysis report false alarms).
sanitized="${QUILLMARK_SANITIZE_BUILD_DIR:-$here/build-sanitize}"
cmake -S "$here" -B "$sanitized" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMARK_SANITIZE=ON >/dev/null
cmake --build "$sanitized" -j"$(nproc)" --target qm_unit_tests
(cd "$sanitized" && ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}" \
  LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/tests/lsan.supp:print_suppressions=0}" \
  ctest -L unit --output-on-failure -j"$(nproc)" --timeout 900)
cd "$build"
ctest --output-on-failure -j2 --timeout 900
