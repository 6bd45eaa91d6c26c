#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the program needs.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  build-essential cmake pkg-config git \
  qt6-base-dev qt6-base-dev-tools libgl-dev \
  libmediainfo-dev \
  libgtest-dev googletest \
  mencoder mplayer ffmpeg \
  libdvdread-dev \
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libmp3lame-dev \
  dvdauthor genisoimage \
  clang libclang-rt-14-dev clang-format \
  xdg-utils file \
  desktop-file-utils appstream \
  xvfb xauth \
  wamerican \
  fonts-dejavu-core fonts-liberation \
  libglib2.0-dev \
  dbus-daemon
