#!/bin/sh
# What the program loads at every start: the start itself (`quillmark`, also the hand-over and --check)
# needs no toolkit, and neither it nor the window library links the decoding libraries, which only the
# tools in apps/ load (a damaged source must not crash the program). Read from the files' NEEDED entries.
set -eu
build="$1"
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
start="$(needed "$build/quillmark")"
window="$(needed "$build/libquillmark-window.so")"
echo "quillmark needs: $(echo $start)"
echo "libquillmark-window.so needs: $(echo $window)"
for lib in $start; do
  case "$lib" in
    libc.so.*|libm.so.*|ld-linux*) ;;
    *) echo "quillmark links $lib"; exit 1 ;;
  esac
done
for lib in $window; do
  case "$lib" in
    libavformat*|libavcodec*|libavutil*|libdvdread*|libmediainfo*) echo "the window library links $lib"; exit 1 ;;
  esac
done
echo "$window" | grep -q '^libQt6Widgets' || { echo "the window library does not link Qt Widgets"; exit 1; }
