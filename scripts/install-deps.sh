#!/bin/sh
# Installs everything Murnavel needs to build, run and test on Debian 12 (bookworm). Run as root
# (or through sudo). Safe to run again: apt skips what is already there.
set -eu
export DEBIAN_FRONTEND=noninteractive
SUDO=
[ "$(id -u)" = 0 ] || SUDO=sudo
$SUDO apt-get update
# at-spi2-core, xauth and dbus-daemon are only Recommends elsewhere, so they are named here.
# pulseaudio: the audio tests start a private server with a null sink.
$SUDO apt-get install -y --no-install-recommends \
  g++ cmake ninja-build ccache pkg-config git python3 \
  qt6-base-dev qt6-websockets-dev qt6-multimedia-dev qcoro-qt6-dev libqt6svg6 \
  libhunspell-dev hunspell-en-us qtkeychain-qt6-dev zlib1g-dev libssl-dev libarchive-dev \
  libsoxr-dev libpulse-dev pulseaudio unicode-data nlohmann-json3-dev libunwind-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  xvfb xauth libx11-dev libx11-xcb-dev libxtst-dev libxi-dev libxext-dev libxfixes-dev libatspi2.0-dev libglib2.0-dev at-spi2-core dbus-daemon dbus-x11 \
  gnome-keyring libsecret-1-0 openbox libgtk-3-dev xterm \
  fonts-dejavu-core fonts-noto-color-emoji
