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
# The audio encoder's tests once more under AddressSanitizer, in a small folder of just that target:
# it fills FFmpeg's structures (channel layouts, frames, packets), where a field left uninitialised or
# freed twice crashes only on some inputs.
asan="${QUILLMARK_ASAN_BUILD_DIR:-$here/build-asan}"
sanitize="-fsanitize=address -fno-omit-frame-pointer"
cmake -S "$here" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMARK_BUILD_GUI=OFF \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address \
  -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=address -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address >/dev/null
cmake --build "$asan" -j4 --target besweet tools_test_audio_encoder
ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}" "$asan/tools_test_audio_encoder"
cd "$build"
ctest --output-on-failure -j2 --timeout 900
