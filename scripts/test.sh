#!/usr/bin/env bash
# One command: install what is needed, build everything, run every test.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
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
cd "$build"
ctest --output-on-failure -j2 --timeout 900
