#!/usr/bin/env bash
# The Windows build: cross-compiles the core, the command line and their tests with MinGW-w64
# (preset "windows", build-win/) and runs every test under Wine: the core's unit tests, the serial
# port's Win32 backend on pseudo-terminals that Wine offers as COM ports, and whole upgrades by the
# command line against the simulated receiver of the Linux build (build/kavrin-sim).
# Exits non-zero on any failure, and when the cross compiler or Wine cannot be installed.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "test-windows: $*" >&2; exit 1; }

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

# One Wine prefix for the build (it runs the image check through Wine) and all the tests, made once
# inside the build folder. The wineserver is started first, detached from this script's output: a
# server that inherits the pipes of the build or the test runner makes every step wait for it, and
# it may print a flood of lines when a COM port hangs up. It stays up between the steps (five idle
# minutes at most) and is stopped at the end, whatever happens.
export WINEPREFIX="$PWD/build-win/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or HTML engine to offer in a console-only prefix
mkdir -p "$WINEPREFIX"
stop_wineserver() { wineserver -k </dev/null >/dev/null 2>&1 || true; }
trap stop_wineserver EXIT
trap 'exit 130' INT TERM
wineserver -p300 </dev/null >/dev/null 2>&1 || true  # also fails when one already serves this prefix
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX"
  wineboot --init </dev/null >/dev/null 2>&1 || fail "wineboot --init failed for $WINEPREFIX"
fi
wine cmd /c exit </dev/null >/dev/null 2>&1 || fail "Wine cannot run a Windows program in $WINEPREFIX"
# COM port links left behind by an interrupted run would point at terminals that are gone.
find "$WINEPREFIX/dosdevices" -maxdepth 1 -type l -name 'com[1-9][0-9]' -delete

cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows
# The Windows wizard in real windows, on an X server of its own.
scripts/test-windows-gui.sh
