#!/bin/sh
# Builds the Debian package and tries it: as root (as in CI) with dpkg -i, the installed program started
# with --version, then dpkg --purge; otherwise, or when a quillmark package is already installed, it is
# unpacked into a scratch root instead. The machine is left as it was found.
set -eu
build="$1"
work="$(mktemp -d)"
installed_here=0
cleanup() {
  if [ "$installed_here" = 1 ]; then dpkg --purge quillmark >"$work/purge.log" 2>&1 || cat "$work/purge.log"; fi
  rm -rf "$work"
}
trap cleanup EXIT
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb="$(ls "$work"/pkg/*.deb)"

# What the package says of itself, and where its files go.
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for d in libqt6widgets6 libmediainfo0v5 mencoder mplayer qt6-qpa-plugins; do
  echo "$depends" | grep -q "$d" || { echo "Depends lacks $d"; exit 1; }
done
dpkg-deb -c "$deb" >"$work/contents"
for f in ./usr/lib/quillmark/quillmark ./usr/lib/quillmark/libquillmark-window.so ./usr/lib/quillmark/quillmark-cmd ./usr/lib/quillmark/apps/mencoder/mencoder.exe \
         ./usr/share/applications/org.quillmark.Quillmark.desktop; do
  grep -q " $f\$" "$work/contents" || { echo "package lacks $f"; exit 1; }
done
grep -q ' ./usr/bin/quillmark -> ../lib/quillmark/quillmark$' "$work/contents" || { echo "no bin/quillmark link"; exit 1; }

check_version() {
  out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$1" --version)"
  [ "$out" = "Quillmark $version" ] || { echo "$1 --version gave: $out"; exit 1; }
}

if [ "$(id -u)" = 0 ] && command -v flock >/dev/null; then
  # One package test at a time on this machine (other build folders run the same test).
  exec 8>/var/lock/quillmark-deb-test.lock
  flock 8
  status="$(dpkg-query -W -f '${Status}' quillmark 2>/dev/null || true)"
  if { [ -n "$status" ] && [ "$status" != "unknown ok not-installed" ]; } || [ -e /usr/bin/quillmark ]; then
    echo "a quillmark package is installed already: trying the package in a scratch root"
  else
    installed_here=1
    dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
    check_version /usr/bin/quillmark
    dpkg --purge quillmark >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; exit 1; }
    installed_here=0
    for f in /usr/bin/quillmark /usr/lib/quillmark /usr/share/applications/org.quillmark.Quillmark.desktop; do
      [ ! -e "$f" ] || { echo "$f left behind"; exit 1; }
    done
    echo "installed, started and removed"
    exit 0
  fi
fi
dpkg-deb -x "$deb" "$work/root"
check_version "$work/root/usr/bin/quillmark"
echo "unpacked into a scratch root and started"
