#!/usr/bin/env bash
# Builds the libFuzzer targets (the PMP muxer's AVI and MP3 readers, the PMP check, the H.264 and MPEG-4
# header readers) with clang in their own build folder and runs each for a while (FUZZ_SECONDS, default
# 30) from its seed corpus.
# Usage: scripts/fuzz-smoke.sh [build-folder]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build-fuzz}"
SECONDS_EACH="${FUZZ_SECONDS:-30}"
JOBS="${JOBS:-2}"

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUILLMARK_BUILD_FUZZERS=ON -DQUILLMARK_BUILD_GUI=OFF >/dev/null
TARGETS=(avi:avi mp3:mp3 pmp_check:pmp h264:h264 mpeg4:mpeg4)  # target:seed folder
names=()
for pair in "${TARGETS[@]}"; do names+=("fuzz_${pair%%:*}"); done
cmake --build "$BUILD" --target "${names[@]}" -j"$JOBS"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
status=0
for pair in "${TARGETS[@]}"; do
  target="${pair%%:*}" seeds="${pair#*:}"
  # libFuzzer adds what it finds to the first corpus folder: give it a copy, not the repository's seeds.
  mkdir -p "$WORK/$target"
  cp "$ROOT/tests/fuzz/corpus/$seeds/"* "$WORK/$target/"
  echo "== fuzz_$target for ${SECONDS_EACH}s"
  if ! (cd "$WORK" && "$BUILD/fuzz_$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$WORK/$target" 2>&1 | tail -n 15); then
    status=1
  fi
  if ls "$WORK"/crash-* "$WORK"/timeout-* "$WORK"/oom-* >/dev/null 2>&1; then
    echo "fuzz_$target found a failing input:"; ls -l "$WORK"/crash-* "$WORK"/timeout-* "$WORK"/oom-* 2>/dev/null || true
    mkdir -p "$BUILD/fuzz-failures" && cp "$WORK"/crash-* "$WORK"/timeout-* "$WORK"/oom-* "$BUILD/fuzz-failures/" 2>/dev/null || true
    status=1
  fi
done
exit $status
