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

. scripts/wine-display.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-xvfb.XXXXXX")
stop() {
  stop_wine_display
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM

start_wine_display "$work"
echo "X server on $DISPLAY"
wine build-win/win32_window_dump.exe </dev/null >/dev/null 2>&1 || true

mkdir -p build-win/screenshots
rm -f build-win/screenshots/*.png
ctest --test-dir build-win -L wine-gui --output-on-failure
echo "Screenshots: build-win/screenshots/"
