#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and benchmark,
# and generates the comma-decimal locale the tests use. Safe to run again.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive

PACKAGES=(
  build-essential cmake pkg-config git ca-certificates
  zlib1g-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libmp3lame-dev libjpeg-dev
  libcairo2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libgtk-3-dev
  libgtest-dev libgmock-dev
  ffmpeg xvfb xauth imagemagick
  locales xdg-utils python3
  clang  # the movie-parser fuzzer (tools/fuzz), run by hand outside CI
)

missing=()
for package in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# A locale whose decimal separator is a comma, for the float text tests.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen
fi
