#!/usr/bin/env bash
# Runs one QtTest program for ctest. QtTest ends with status 0 also when every test function skipped,
# which ctest would count as passed: such a run is reported as skipped instead (status 77, the tests'
# SKIP_RETURN_CODE), and under the test script (QUILLMARK_REQUIRE_TOOLS=1) as failed.
set -u
program="$1"
shift
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$program" "$@" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || exit "$status"
# Test functions that ran: PASS lines other than the two that QtTest runs around them.
ran=$(grep -E '^PASS   : ' "$out" | grep -cvE '::(initTestCase|cleanupTestCase)\(\)')
skipped=$(grep -cE '^SKIP   : ' "$out")
if [ "$ran" -eq 0 ] && [ "$skipped" -gt 0 ]; then
  if [ -n "${QUILLMARK_REQUIRE_TOOLS:-}" ] && [ "$QUILLMARK_REQUIRE_TOOLS" != 0 ]; then
    echo "FAIL!  : every test of $(basename "$program") skipped, and QUILLMARK_REQUIRE_TOOLS is set"
    exit 1
  fi
  echo "every test of $(basename "$program") skipped"
  exit 77
fi
exit 0
