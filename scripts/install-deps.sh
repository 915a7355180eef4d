#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Usage: scripts/install-deps.sh [core] [gui] [windows] [fuzz] [vm] [demo] [soak] [packaging] [release]
#   (no argument: all but demo, soak and release)
set -euo pipefail

declare -A groups=(
  [core]="cmake ninja-build g++ googletest libgtest-dev libgmock-dev python3 ser2net libcli11-dev nlohmann-json3-dev ccache ansible-core libgcrypt20-dev pkg-config minisign"
  [gui]="qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev fonts-dejavu-core fonts-liberation"
  [windows]="g++-mingw-w64-x86-64-posix wine wine64 xvfb imagemagick libgcrypt-mingw-w64-dev"
  [fuzz]="clang libclang-rt-14-dev"
  # The real-driver lane: a QEMU guest with a busybox initramfs (the kernel package is only downloaded).
  [vm]="qemu-system-x86 busybox-static cpio"
  [demo]="xvfb xauth"
  [soak]="stress-ng"
  [packaging]="dpkg-dev help2man gzip man-db lintian desktop-file-utils file unzip devscripts osslsigncode openssl"
  [release]="diffoscope-minimal"
)
wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && wanted=(core gui windows fuzz vm packaging)

missing=()
for group in "${wanted[@]}"; do
  for pkg in ${groups[$group]}; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q </dev/null
$SUDO apt-get install -y -q "${missing[@]}" </dev/null
