#!/usr/bin/env bash
# The Windows wizard's responsiveness under Wine: a whole upgrade of the simulated receiver, pacing
# its reading at 115200 baud, on a pseudo-terminal that Wine offers as a COM port, in a real window
# on an X server of this script's own, while a 10-ms timer in the wizard's message loop records its
# lateness. Prints figures; asserts nothing. Needs the Linux build's kavrin-sim and the Windows build
# (scripts/test-windows.sh makes both, and the Wine prefix).
#   scripts/bench-windows.sh           the firmware image (about 2.5 minutes)
#   scripts/bench-windows.sh --quick   the settings-reset image, with the 25-second wait
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "bench-windows: $*" >&2; exit 1; }
[ -x build/kavrin-sim ] || fail "build kavrin-sim first (cmake --build build --target kavrin-sim)"
[ -f build-win/bench_wizard_response_win32.exe ] ||
  fail "build the benchmark first (cmake --build build-win --target bench_wizard_response_win32)"
export WINEPREFIX="${WINEPREFIX:-$PWD/build-win/wineprefix}"
export WINEDEBUG=-all
[ -f "$WINEPREFIX/system.reg" ] || fail "no Wine prefix at $WINEPREFIX (scripts/test-windows.sh makes it)"

. tests/win32/receiver_on_com_port.sh
. scripts/wine-display.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-bench-wine.XXXXXX")
stop() {
  receiver_cleanup
  stop_wine_display
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM

start_wine_display "$work"

# 115200 is the last rate of the reset burst that Wine can set: the receiver listens there.
receiver_start build/kavrin-sim "$work" --pace --baud 115200 --flash-seconds 5 --boot-seconds 0.2
# Into a file, not a pipe: Wine's helper processes would hold a pipe open after the program ends.
status=0
wine build-win/bench_wizard_response_win32.exe "$port" "$@" </dev/null >"$work/out" 2>&1 || status=$?
tr -d '\r' <"$work/out"
exit "$status"
