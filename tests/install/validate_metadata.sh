#!/bin/sh
# The desktop entry and the AppStream metadata as the desktop's own validators see them.
set -eu
dir="$1"
desktop-file-validate "$dir/org.quillmark.Quillmark.desktop"
appstreamcli validate --no-net "$dir/org.quillmark.Quillmark.metainfo.xml"
# The icon the entry names is the one installed.
grep -qx 'Icon=org.quillmark.Quillmark' "$dir/org.quillmark.Quillmark.desktop"
test -s "$dir/org.quillmark.Quillmark.svg"
echo "metadata valid"
