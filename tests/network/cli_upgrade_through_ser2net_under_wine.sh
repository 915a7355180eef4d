#!/usr/bin/env bash
# A whole upgrade by the Windows command line under Wine through a real device server: ser2net (a
# Linux program) on the loopback address in front of the simulated receiver. Passes when the
# command line ends with success, the receiver holds the expected image byte for byte, and the
# reset burst reached the receiver at each of its four rates, set on the server's line.
#
# Usage: cli_upgrade_through_ser2net_under_wine.sh CLI.exe KAVRIN-SIM BRIDGE EXPECTED-IMAGE [CLI OPTION...]
# Environment: WINEPREFIX (default ~/.wine), KAVRIN_WINE (default wine), KAVRIN_WINESERVER (started
# detached before the launch when set).
set -euo pipefail

if [ $# -lt 4 ]; then
  sed -n '7p' "$0" >&2
  exit 2
fi
cli=$1 sim=$2 bridge=$3 expected=$4
shift 4
wine=${KAVRIN_WINE:-wine}
# Starts the program again only if Wine failed to start it.
launch=("$(dirname "$0")/../../cmake/run_under_wine.py")
if [ -n "${KAVRIN_WINESERVER:-}" ]; then launch+=(--wineserver "$KAVRIN_WINESERVER"); fi
launch+=("$wine")
for file in "$cli" "$sim" "$bridge" "$expected"; do
  [ -e "$file" ] || { echo "missing: $file" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-wine-ser2net.XXXXXX")
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$sim" --link "$work/port" --flash-seconds 1 --save-image "$work/received.hex" --events "$work/events.jsonl" \
  </dev/null >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 200); do
  [ -L "$work/port" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.05
done
[ -L "$work/port" ] || { echo "the simulated receiver did not start:" >&2; cat "$work/sim.out" >&2; exit 1; }

# The bridge runs the command line with the server's port name in KAVRIN_TEST_NETWORK_PORT.
echo "kavrin-upgrade-cli.exe --port rfc2217://127.0.0.1:PORT $* (under Wine, through ser2net)"
status=0
start=$SECONDS
# $0 of the inner shell counts the words of the launch and the program; the port goes after them.
timeout 600 python3 "$bridge" --device "$work/port" -- \
  bash -c 'exec "${@:1:$0}" --port "$KAVRIN_TEST_NETWORK_PORT" "${@:$0+1}"' "$((${#launch[@]} + 1))" \
  "${launch[@]}" "$cli" "$@" \
  </dev/null >"$work/cli.out" 2>"$work/cli.err" || status=$?
echo "finished in $((SECONDS - start)) s with status $status"

# The receiver writes the image it got once more as it exits.
kill "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
sim_pid=""

# The first 56 bytes the receiver got, by the rate its line ran at: 14 at each rate of the burst.
burst=$(python3 - "$work/events.jsonl" <<'PY'
import json, sys
rates, total = [], 0
for line in open(sys.argv[1]):
    event = json.loads(line)
    if event.get("ev") != "rx" or total >= 56:
        continue
    length = min(event["len"], 56 - total)
    if not rates or rates[-1][0] != event["baud"]:
        rates.append([event["baud"], 0])
    rates[-1][1] += length
    total += length
print(" ".join(f"{rate}:{count}" for rate, count in rates))
PY
)

failed=0
if [ "$status" -ne 0 ]; then
  echo "FAILED: the command line ended with status $status" >&2
  failed=1
elif ! cmp -s "$expected" "$work/received.hex"; then
  echo "FAILED: the receiver's image differs from $expected" >&2
  failed=1
elif [ "$burst" != "4800:14 9600:14 115200:14 400000:14" ]; then
  echo "FAILED: the burst reached the receiver as $burst" >&2
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  for out in cli.out cli.err sim.out; do
    echo "--- $out (last 40 lines)" >&2
    tail -n 40 "$work/$out" | tr -d '\r' >&2
  done
  exit 1
fi
echo "the receiver holds $(basename "$expected") byte for byte; the burst came at $burst"
