#!/usr/bin/env bash
# A whole upgrade by the Windows command line under Wine, against the simulated receiver (the Linux
# program) on a pseudo-terminal that Wine offers as a COM port. Passes when the command line ends
# with success and the receiver holds, byte for byte, the image that was expected to reach it.
#
# Usage: cli_upgrade_under_wine.sh CLI.exe KAVRIN-SIM EXPECTED-IMAGE [CLI OPTION...]
# Environment: WINEPREFIX (default ~/.wine), KAVRIN_WINE (default wine), KAVRIN_WINESERVER (started
# first, detached, when given).
#
# The receiver listens at its default 9600 baud. Wine cannot set 400000 (it accepts the rate and
# keeps 38400), so the program refuses that step of the reset burst under Wine; the RESET heard at
# 9600 is what brings the receiver into its bootloader here.
set -euo pipefail

if [ $# -lt 3 ]; then
  sed -n '6p' "$0" >&2
  exit 2
fi
cli=$1 sim=$2 expected=$3
shift 3
wine=${KAVRIN_WINE:-wine}
# Starts the program again only if Wine failed to start it.
launch=("$(dirname "$0")/../../cmake/run_under_wine.py")
if [ -n "${KAVRIN_WINESERVER:-}" ]; then launch+=(--wineserver "$KAVRIN_WINESERVER"); fi
launch+=("$wine")

for file in "$cli" "$sim" "$expected"; do
  [ -e "$file" ] || { echo "missing: $file" >&2; exit 1; }
done

. "$(dirname "$0")/receiver_on_com_port.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-wine-cli.XXXXXX")
cleanup() {
  receiver_cleanup
  rm -rf "$work"
}
trap cleanup EXIT

receiver_start "$sim" "$work" --flash-seconds 1 --save-image "$work/received.hex" --events "$work/events.jsonl"

echo "kavrin-upgrade-cli.exe --port $port $* (under Wine)"
status=0
start=$SECONDS
timeout 600 "${launch[@]}" "$cli" --port "$port" "$@" </dev/null >"$work/cli.out" 2>"$work/cli.err" || status=$?
echo "finished in $((SECONDS - start)) s with status $status"

# The receiver writes the image it got once more as it exits.
receiver_stop

failed=0
if [ "$status" -ne 0 ]; then
  echo "FAILED: the command line ended with status $status" >&2
  failed=1
elif ! cmp -s "$expected" "$work/received.hex"; then
  echo "FAILED: the receiver's image differs from $expected" >&2
  cmp "$expected" "$work/received.hex" >&2 || true
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  for out in cli.out cli.err sim.out; do
    echo "--- $out (last 40 lines)" >&2
    tail -n 40 "$work/$out" | tr -d '\r' >&2
  done
  echo "--- event log (last 20 lines)" >&2
  tail -n 20 "$work/events.jsonl" >&2 || true
  exit 1
fi
echo "the receiver holds $(basename "$expected") byte for byte"
