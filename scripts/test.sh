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
if [ -x "$here/scripts/fuzz-smoke.sh" ] || [ -f "$here/scripts/fuzz-smoke.sh" ]; then
  bash "$here/scripts/fuzz-smoke.sh"
fi
cd "$build"
ctest --output-on-failure -j2 --timeout 900
