#!/usr/bin/env bash
# A whole upgrade by the Windows command line under Wine, against the simulated receiver (the Linux
# program) on a pseudo-terminal that Wine offers as a COM port. Passes when the command line ends
# with success and the receiver holds, byte for byte, the image that was expected to reach it.
#
# Usage: cli_upgrade_under_wine.sh CLI.exe KAVRIN-SIM EXPECTED-IMAGE [CLI OPTION...]
# Environment: WINEPREFIX (default ~/.wine), KAVRIN_WINE (default wine).
#
# The receiver listens at its default 9600 baud. Wine cannot set 400000 (it accepts the rate and
# keeps 38400), so the program refuses that step of the reset burst under Wine; the RESET heard at
# 9600 is what brings the receiver into its bootloader here.
set -euo pipefail

if [ $# -lt 3 ]; then
  sed -n '5p' "$0" >&2
  exit 2
fi
cli=$1 sim=$2 expected=$3
shift 3
wine=${KAVRIN_WINE:-wine}

for file in "$cli" "$sim" "$expected"; do
  [ -e "$file" ] || { echo "missing: $file" >&2; exit 1; }
done

dosdevices="${WINEPREFIX:-$HOME/.wine}/dosdevices"
[ -d "$dosdevices" ] || { echo "no Wine prefix at ${WINEPREFIX:-$HOME/.wine} (run wineboot --init first)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-wine-cli.XXXXXX")
link="" sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  if [ -n "$link" ] && [ -L "$link" ]; then rm -f "$link"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Claim a free COM port: creating the link is the claim (COM1 to COM4 are Wine's own). The
# simulated receiver then puts its own link in its place.
for number in $(seq 11 90); do
  if ln -s /dev/null "$dosdevices/com$number" 2>/dev/null; then
    link="$dosdevices/com$number"
    port="COM$number"
    break
  fi
done
[ -n "$link" ] || { echo "no free COM port in $dosdevices" >&2; exit 1; }

"$sim" --link "$link" --flash-seconds 1 --save-image "$work/received.hex" --events "$work/events.jsonl" \
  </dev/null >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 200); do
  case "$(readlink "$link" || true)" in /dev/pts/*) break ;; esac
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.05
done
case "$(readlink "$link" || true)" in
  /dev/pts/*) ;;
  *) echo "the simulated receiver did not start:" >&2; cat "$work/sim.out" >&2; exit 1 ;;
esac

echo "kavrin-upgrade-cli.exe --port $port $* (under Wine)"
status=0
start=$SECONDS
timeout 600 "$wine" "$cli" --port "$port" "$@" </dev/null >"$work/cli.out" 2>"$work/cli.err" || status=$?
echo "finished in $((SECONDS - start)) s with status $status"

# The receiver writes the image it got once more as it exits.
kill "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
sim_pid=""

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
