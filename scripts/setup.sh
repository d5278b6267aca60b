#!/usr/bin/env bash
# Installs every Debian package the build, the player and the tests need.
# Quick when everything is already there: apt is only called for missing packages.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-qpa-plugins libgl-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav
  libavcodec-dev libavutil-dev
  # the MPEG audio engine: layer 2 and layer 3 encoders
  libtwolame-dev libmp3lame-dev
  libudev-dev libx11-dev libxrandr-dev libxtst-dev
  xvfb xauth x11-apps x11-utils imagemagick xdotool
  fonts-liberation fonts-ocr-a fonts-dejavu-core libuchardet-dev
  ffmpeg dvdauthor genisoimage vcdimager gstreamer1.0-plugins-base-apps
  libgsf-1-dev python3-olefile
  # the desktop entry, AppStream and MIME checks, the manual page and the Debian package
  desktop-file-utils appstream xdg-utils shared-mime-info libglib2.0-bin groff-base man-db
  dpkg-dev
  # media keys and remotes: the session bus for the media-player interface (and its tests),
  # kernel input devices
  dbus dbus-daemon libevdev-dev
  # clang for the sanitizer check and the fuzz targets; their runtimes (ASan, UBSan,
  # libFuzzer) are only recommended by clang, and recommendations are not installed here.
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
