#!/usr/bin/env bash
# Installs what is missing, builds, and shows the upgrade against the simulated receiver:
# the wizard when a display is available, otherwise the command line run to completion.
# Extra arguments go to the command line (e.g. ./run.sh --no-reset).
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh core gui
cmake --preset default >/dev/null
cmake --build --preset default --target kavrin-sim kavrin-upgrade-cli $( [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && echo kavrin-upgrade )

demo=$(mktemp -d /tmp/kavrin-demo.XXXXXX)
port="$demo/ttyKAVRIN"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$demo"
}
trap cleanup EXIT INT TERM

# The simulated receiver listens at 9600 baud and flashes in a few seconds, like a real one.
build/kavrin-sim --link "$port" --nmea --flash-seconds 3 --save-image "$demo/received.hex" >"$demo/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -e "$port" ] && break; sleep 0.05; done
[ -e "$port" ] || { echo "The simulated receiver did not start:"; cat "$demo/sim.out"; exit 1; }

echo "Simulated receiver ready on $port"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting the wizard: choose the port $port on page 2."
  KAVRIN_EXTRA_PORTS="$port" build/kavrin-upgrade
else
  echo "No display: running the command line against it."
  status=0
  build/kavrin-upgrade-cli --port "$port" "$@" || status=$?
  if [ "$status" -eq 0 ] && cmp -s "$demo/received.hex" resources/framreset.hex; then
    echo "The simulated receiver holds the settings-reset image it was sent, byte for byte."
  fi
  exit "$status"
fi
