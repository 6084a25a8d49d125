#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need (a window
# manager and a notification area for the tests on a desktop), and what the
# programs use at run time (xdg-open for the links and folders they open, the
# sqlite3 shell for a look into the registry); does nothing when they are all
# present. (objcopy, of binutils, strips the programs a setup program carries.)
set -euo pipefail

packages=(
  cmake g++ pkg-config binutils
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libfontconfig-dev nettle-dev libsqlite3-dev libudev-dev libasound2-dev libpng-dev libxcb1-dev libx11-dev
  xvfb xauth xdotool
  openbox trayer
  fonts-dejavu-core
  socat
  locales
  desktop-file-utils
  clang libclang-rt-14-dev lld
  xdg-utils sqlite3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
