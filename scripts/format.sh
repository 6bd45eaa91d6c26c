#!/usr/bin/env bash
# Formats the project's C++ sources (src, tests, bench) with the .clang-format at the top.
# Usage: scripts/format.sh [--check] [PATH...]
#   --check  change nothing: list the files that differ from the style and exit 1 if there are any.
#   PATH     files or folders to take instead of the whole tree.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
CLANG_FORMAT="${CLANG_FORMAT:-clang-format}"
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
if ! command -v "$CLANG_FORMAT" >/dev/null; then
  echo "format.sh: $CLANG_FORMAT not found (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
cd "$ROOT"
if [ $# -eq 0 ]; then set -- src tests bench; fi
# The tracked files only: build folders and generated sources are not ours to format.
mapfile -t files < <(git ls-files -- "$@" | grep -E '\.(c|cc|cpp|h|hpp)$' || true)
if [ ${#files[@]} -eq 0 ]; then exit 0; fi
if [ $check -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$CLANG_FORMAT" -i --style=file
  exit 0
fi
differ=0
for f in "${files[@]}"; do
  if ! "$CLANG_FORMAT" --style=file "$f" | cmp -s - "$f"; then
    echo "$f"
    differ=1
  fi
done
exit $differ
