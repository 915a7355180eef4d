#!/usr/bin/env bash
# The Windows wizard's tests in real windows (the tests of build-win/ labelled wine-gui): an X
# server of this script's own (Xvfb, on a display it picks with -displayfd), the Wine prefix's
# server restarted on that display, one throwaway start of the windows (the first rich-edit control
# on a fresh prefix may fail to appear), the tests, then the X server and the Wine server stopped.
# Screenshots of every page land in build-win/screenshots/. Run by scripts/test-windows.sh after the
# Windows build; alone it needs that build and its prefix (WINEPREFIX, default build-win/wineprefix).
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "test-windows-gui: $*" >&2; exit 1; }

scripts/install-deps.sh windows || fail "could not install the packages of the 'windows' group"
for tool in Xvfb convert wine wineserver; do
  command -v "$tool" >/dev/null || fail "$tool is missing after installing the 'windows' packages"
done
[ -f build-win/win32_window_dump.exe ] || fail "build the Windows build first (cmake --build --preset windows)"

export WINEPREFIX="${WINEPREFIX:-$PWD/build-win/wineprefix}"
export WINEDEBUG=-all
[ -f "$WINEPREFIX/system.reg" ] || fail "no Wine prefix at $WINEPREFIX (scripts/test-windows.sh makes it)"

work=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-xvfb.XXXXXX")
xvfb_pid=""
stop() {
  # A Wine server started on this display must not outlive it.
  wineserver -k </dev/null >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM

# Tall enough for the main window with its activity log shown.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" </dev/null >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb named no display"
export DISPLAY=":$(head -n 1 "$work/display")"
echo "X server on $DISPLAY"

# The Wine server's desktop takes the display of the program that first needs it: start it anew here.
wineserver -k </dev/null >/dev/null 2>&1 || true
wineserver -p300 </dev/null >/dev/null 2>&1 || true
wine build-win/win32_window_dump.exe </dev/null >/dev/null 2>&1 || true

mkdir -p build-win/screenshots
rm -f build-win/screenshots/*.png
ctest --test-dir build-win -L wine-gui --output-on-failure
echo "Screenshots: build-win/screenshots/"
