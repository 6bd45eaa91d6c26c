#!/usr/bin/env bash
# One command on a fresh Debian machine: install what is needed, build what the program needs to run
# (the program, quillmark-cmd and the tools in apps/; scripts/test.sh builds the tests), and start it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" quillmark_program
build="${QUILLMARK_BUILD_DIR:-$here/build}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Quillmark is built in $build, but this session has no display."
  echo "Start it from a desktop session with:  $build/quillmark"
  echo "or under a virtual display with:      xvfb-run -a $build/quillmark"
  exit 0
fi
exec "$build/quillmark" "$@"
