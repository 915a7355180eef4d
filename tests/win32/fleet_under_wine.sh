#!/usr/bin/env bash
# Two receivers from one Windows command line under Wine: two simulated receivers (the Linux
# program), each on a pseudo-terminal that Wine offers as a COM port of its own, upgraded at once by
# kavrin-upgrade-cli.exe -p COMa -p COMb --json.
#
# Usage: fleet_under_wine.sh SCENARIO CLI.exe KAVRIN-SIM EXPECTED-IMAGE
#   faults      the first receiver is healthy, the second counts the lines wrong: the first holds
#               EXPECTED-IMAGE byte for byte, the second fails with its own result; exit status 1,
#               a summary object, one transcript per port
#   interrupt   both upload at the line's pace; one Ctrl-C cancels both runs after their current
#               step: both cancelled, neither receiver asked for its count; exit status 3
#   interrupt-twice
#               both wait for an answer that does not come; the second Ctrl-C ends both at once
# Environment: WINEPREFIX (default ~/.wine), KAVRIN_WINE (default wine), KAVRIN_WINESERVER (started
# first, detached, when given).
#
# A Ctrl-C reaches every process of a console program's process group; the launcher runs the
# program in a process group of its own and turns an interrupt of its own into that (see
# cmake/run_under_wine.py --interrupt-group), which Wine delivers to each process as a console
# Ctrl-C.
set -euo pipefail

if [ $# -ne 4 ]; then
  sed -n '6p' "$0" >&2
  exit 2
fi
scenario=$1 cli=$2 sim=$3 expected=$4
wine=${KAVRIN_WINE:-wine}
here=$(dirname "$0")
launch=("$here/../../cmake/run_under_wine.py")
if [ -n "${KAVRIN_WINESERVER:-}" ]; then launch+=(--wineserver "$KAVRIN_WINESERVER"); fi

for file in "$cli" "$sim" "$expected"; do
  [ -e "$file" ] || { echo "missing: $file" >&2; exit 1; }
done

. "$here/receiver_on_com_port.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-wine-fleet.XXXXXX")
launcher_pid=""
cleanup() {
  if [ -n "$launcher_pid" ]; then kill "$launcher_pid" 2>/dev/null || true; fi
  receiver_cleanup
  rm -rf "$work"
}
trap cleanup EXIT

case "$scenario" in
  faults) faults=("" "--fault wrong-count") ;;
  interrupt) faults=("--pace" "--pace") ;;
  # Data that never stops during the input flush: the first Ctrl-C waits for the flush (up to 5 s),
  # the second cuts it short.
  interrupt-twice) faults=("--fault flush-data" "--fault flush-data") ;;
  *) echo "unknown scenario: $scenario" >&2; exit 2 ;;
esac
ports=()
for i in 0 1; do
  mkdir "$work/$i"
  # shellcheck disable=SC2086  # the fault is two words
  receiver_start "$sim" "$work/$i" --flash-seconds 1 --save-image "$work/$i/received.hex" \
    --events "$work/$i/events.jsonl" ${faults[i]}
  ports+=("$port")
done

args=(-p "${ports[0]}" -p "${ports[1]}" --json --no-reset)
# Runs the program in the background; launcher_pid is the launcher's.
start_cli() {
  echo "kavrin-upgrade-cli.exe $* (under Wine)"
  "${launch[@]}" "$@" "$wine" "$cli" "${args[@]}" </dev/null >"$work/cli.out" 2>"$work/cli.err" &
  launcher_pid=$!
}
# Waits until the program's stdout shows TEXT once for each port (at most 120 s).
wait_for_both() {
  local _
  for _ in $(seq 1200); do
    [ "$(grep -c -F -- "$1" "$work/cli.out" || true)" -ge 2 ] && return 0
    kill -0 "$launcher_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAILED: never saw '$1' from both runs" >&2
  return 1
}
status=0
finish_cli() {
  status=0
  timeout 120 tail --pid="$launcher_pid" -f /dev/null || { echo "FAILED: the program did not end" >&2; status=124; }
  wait "$launcher_pid" || status=$?
  launcher_pid=""
  echo "ended with status $status"
}

failed=0
case "$scenario" in
  faults)
    args+=(--log "$(winepath -w "$work/logs" 2>/dev/null)")
    start_cli
    finish_cli
    expected_status=1
    ;;
  interrupt | interrupt-twice)
    start_cli --interrupt-group
    if [ "$scenario" = interrupt ]; then
      wait_for_both '"Uploading firmware..."' || failed=1
    else
      wait_for_both '"Flushing serial port"' || failed=1
    fi
    kill -INT "$launcher_pid"
    if [ "$scenario" = interrupt-twice ]; then
      # Once each run has taken the first: under Wine a Ctrl-C is a SIGINT to each process, and two
      # of them close together could merge into one while a process holds signals back.
      wait_for_both '"Cancelling after the current step' || failed=1
      kill -INT "$launcher_pid"
    fi
    finish_cli
    expected_status=3
    ;;
esac
receiver_stop  # each receiver writes the image it got once more as it exits

if [ "$status" -ne "$expected_status" ]; then
  echo "FAILED: the command line ended with status $status, not $expected_status" >&2
  failed=1
fi
python3 "$here/check_fleet_run.py" "$scenario" "$work" "$expected" "${ports[@]}" || failed=1
if [ "$failed" -ne 0 ]; then
  for out in cli.out cli.err 0/sim.out 1/sim.out; do
    echo "--- $out (last 40 lines)" >&2
    tail -n 40 "$work/$out" | tr -d '\r' >&2
  done
  for i in 0 1; do
    echo "--- event log of ${ports[i]} (last 15 lines)" >&2
    tail -n 15 "$work/$i/events.jsonl" >&2 || true
  done
  exit 1
fi
echo "passed: $scenario"
