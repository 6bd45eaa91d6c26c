#!/bin/sh
# `cmake --install` into a scratch prefix: lib/quillmark/ holds exactly the program's tree of the build
# folder (the program, its window library, quillmark-cmd, apps/), bin/quillmark is a relative link that starts it, and the
# desktop files lie where the desktop looks for them.
set -eu
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix dir"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# The build folder's program tree, and what was installed.
( cd "$build" && { echo quillmark; echo libquillmark-window.so; echo quillmark-cmd; find apps -type f; } | sort ) >"$work/expected"
( cd "$prefix/lib/quillmark" && find . -type f | sed 's|^\./||' | sort ) >"$work/installed"
if ! diff -u "$work/expected" "$work/installed"; then
  echo "lib/quillmark differs from the build folder's program tree"; exit 1
fi
while read -r f; do
  if [ -x "$build/$f" ] && [ ! -x "$prefix/lib/quillmark/$f" ]; then echo "$f lost its execute bit"; exit 1; fi
done <"$work/expected"

link="$(readlink "$prefix/bin/quillmark")"
[ "$link" = "../lib/quillmark/quillmark" ] || { echo "bin/quillmark -> $link"; exit 1; }
for f in share/applications/org.quillmark.Quillmark.desktop share/metainfo/org.quillmark.Quillmark.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.quillmark.Quillmark.svg; do
  [ -s "$prefix/$f" ] || { echo "missing $f"; exit 1; }
done

# Moved elsewhere, the link still starts the program, with no display.
mv "$prefix" "$work/moved"
out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$work/moved/bin/quillmark" --version)"
[ "$out" = "Quillmark $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] || { echo "got: $out"; exit 1; }
echo "layout ok"
