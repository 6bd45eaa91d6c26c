#!/usr/bin/env bash
# Configures and builds into build/ (the program runs straight from there).
# Usage: scripts/build.sh [TARGET...]   (no target: everything, the tests included)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUILLMARK_BUILD_DIR:-$here/build}"
# QUILLMARK_CONFIGURE_ARGS: more cmake options (the test script turns warnings into errors with it).
# shellcheck disable=SC2086
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QUILLMARK_CONFIGURE_ARGS:-} >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
