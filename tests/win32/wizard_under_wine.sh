#!/usr/bin/env bash
# The Windows wizard under Wine in a real window, driven as a person would by
# win32_wizard_driver.exe (one scenario), against the simulated receiver (the Linux program) on a
# pseudo-terminal that Wine offers as a COM port. Checks what the receiver saw: the image it holds
# byte for byte after an upgrade, no flash after a cancel, its port closed when the program ended.
# The screenshots of the pages land in SCREENSHOTS as SCENARIO-NAME.png.
#
# Usage: wizard_under_wine.sh SCENARIO DRIVER.exe WIZARD.exe KAVRIN-SIM SCREENSHOTS FIRMWARE.hex FRAMRESET.hex
# Environment: DISPLAY (an X server; without one the test is skipped with status 77),
# WINEPREFIX (default ~/.wine), KAVRIN_WINE (default wine).
set -euo pipefail

if [ $# -ne 7 ]; then
  sed -n '8p' "$0" >&2
  exit 2
fi
scenario=$1 driver=$2 wizard=$3 sim=$4 shots=$5 firmware=$6 framreset=$7
wine=${KAVRIN_WINE:-wine}
if [ -z "${DISPLAY:-}" ]; then
  echo "no X display: the windows need one (scripts/test-windows-gui.sh starts its own)"
  exit 77
fi
for file in "$driver" "$wizard" "$sim" "$firmware" "$framreset"; do
  [ -e "$file" ] || { echo "missing: $file" >&2; exit 1; }
done

# A Wine server that this test would start would inherit its output, and may take the COM port's
# terminal for its own and fill that output when the receiver hangs up: start it detached first.
wineserver -p300 </dev/null >/dev/null 2>&1 || true  # also fails when one already serves the prefix

. "$(dirname "$0")/receiver_on_com_port.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-wine-wizard.XXXXXX")
cleanup() {
  receiver_cleanup
  rm -rf "$work"
}
trap cleanup EXIT

# The receiver listens at 115200, the last rate of the reset burst that Wine can set, so that its
# RESET is heard at that rate however late a loaded machine lets the receiver read it (at 9600 it
# must be read before the program moves on to the next rate).
receiver_options=(--baud 115200 --flash-seconds 1 --save-image "$work/received.hex" --events "$work/events.jsonl")
case "$scenario" in
  upgrade-both) expected=$framreset ;;  # the settings-reset image is the last one sent
  upgrade-firmware) expected=$firmware ;;
  # At the real line rate the upload lasts long enough for a person's answers.
  cancel-upload) receiver_options+=(--pace) ;;
  hang-up) receiver_options+=(--fault hang-up=3000) ;;
  close-during-boot) receiver_options+=(--fault silent) ;;
  close-during-upload) receiver_options+=(--pace) ;;
  keyboard) expected=$firmware ;;
  wrong-count)
    expected=$firmware
    receiver_options+=(--fault wrong-count=1)
    ;;
  silent) receiver_options+=(--fault silent) ;;
  missing-port) ;;
  *) echo "unknown scenario $scenario" >&2; exit 2 ;;
esac
receiver_start "$sim" "$work" "${receiver_options[@]}"

mkdir -p "$shots"
status=0
start=$SECONDS
timeout 600 "$wine" "$driver" "$scenario" "$(winepath -w "$wizard")" "$port" "$(winepath -w "$work")" \
  </dev/null >"$work/driver.out" 2>&1 || status=$?
tr -d '\r' <"$work/driver.out"
echo "finished in $((SECONDS - start)) s with status $status"
for bitmap in "$work"/*.bmp; do
  [ -e "$bitmap" ] || continue
  convert "$bitmap" "$shots/$scenario-$(basename "$bitmap" .bmp).png"
done
receiver_stop  # the receiver writes the image it got once more as it exits

problems=()
[ "$status" -eq 0 ] || problems+=("the driver ended with status $status")
events="$work/events.jsonl"
case "$scenario" in
  upgrade-both | upgrade-firmware | keyboard | wrong-count)
    cmp -s "$expected" "$work/received.hex" || problems+=("the receiver's image differs from $expected")
    grep -q '"ev":"flashed"' "$events" || problems+=("the receiver never flashed")
    ;;
  cancel-upload | close-during-upload)
    if grep -q '"ev":"flashed"' "$events"; then problems+=("the receiver flashed after a cancel"); fi
    ;;
esac
# Whatever happened, the program let go of the port: the receiver saw it closed after its last open.
# The program that was given another port never opened the receiver's.
last_open=$(grep -n '"ev":"port_open"' "$events" | tail -n 1 | cut -d: -f1 || true)
last_close=$(grep -n '"ev":"port_closed"\|"ev":"hang_up"' "$events" | tail -n 1 | cut -d: -f1 || true)
if [ "$scenario" = missing-port ]; then
  [ -z "$last_open" ] || problems+=("the receiver's port was opened, though another was named")
elif [ -z "$last_open" ] || [ -z "$last_close" ] || [ "$last_close" -lt "$last_open" ]; then
  problems+=("the receiver did not see its port closed after the last open")
fi

if [ ${#problems[@]} -ne 0 ]; then
  printf 'FAILED: %s\n' "${problems[@]}" >&2
  echo "--- sim.out (last 20 lines)" >&2
  tail -n 20 "$work/sim.out" >&2
  echo "--- event log (last 20 lines)" >&2
  tail -n 20 "$events" >&2 || true
  exit 1
fi
echo "$scenario: the receiver saw what it should"
