#!/usr/bin/env bash
# The Windows build: cross-compiles the core, the command line and their tests with MinGW-w64
# (preset "windows", build-win/) and runs every test under Wine: the core's unit tests, the serial
# port's Win32 backend on pseudo-terminals that Wine offers as COM ports, and whole upgrades by the
# command line against the simulated receiver of the Linux build (build/kavrin-sim); then the
# Windows wizard in real windows (scripts/test-windows-gui.sh). The groups of tests are listed in
# scripts/windows-stage.sh; scripts/soak-windows.sh repeats them.
# Exits non-zero on any failure, and when the cross compiler or Wine cannot be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-stage.sh

scripts/install-deps.sh core windows ||
  fail "could not install the MinGW-w64 cross compiler and Wine (scripts/install-deps.sh windows)"
for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres wine wineserver wineboot python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing after installing the 'windows' packages"
done

# The far end of the command line's upgrade is the Linux program.
if [ ! -x build/kavrin-sim ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target kavrin-sim
fi

prepare_wine_prefix
cmake --preset windows >/dev/null
cmake --build --preset windows
run_windows_tests
