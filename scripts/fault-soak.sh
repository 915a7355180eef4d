#!/usr/bin/env bash
# Randomized fault soak: N runs of kavrin-upgrade-cli against kavrin-sim, two at a time, each with
# one to three faults, a rate, the actions and the images drawn from the seed; every run is held to
# the invariants in scripts/fault_soak.py. Prints the seed, one line per run and a summary; a broken
# run keeps its logs and prints the command that replays it alone. Exits non-zero on any break.
#   scripts/fault-soak.sh N [SEED] [--jobs J] [--quick] [--build DIR] [--stress CPUS]
#   scripts/fault-soak.sh --replay SEED:RUN [--quick] [--build DIR] [--stress CPUS]
# --quick leaves out the faults that cost a minute; --stress runs stress-ng on CPUS workers beside
# the runs, for a machine as busy as a field PC can be. Uses the existing build (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."

args=()
stress=0
while [ $# -gt 0 ]; do
  case "$1" in
    --stress) stress=${2:?--stress needs a number of CPU workers}; shift 2 ;;
    --stress=*) stress=${1#--stress=}; shift ;;
    *) args+=("$1"); shift ;;
  esac
done

stress_pid=""
stop_stress() { [ -n "$stress_pid" ] && kill "$stress_pid" 2>/dev/null && wait "$stress_pid" 2>/dev/null; true; }
trap stop_stress EXIT
if [ "$stress" -gt 0 ]; then
  scripts/install-deps.sh soak
  stress-ng --cpu "$stress" --quiet </dev/null >/dev/null 2>&1 &
  stress_pid=$!
fi

python3 scripts/fault_soak.py --script scripts/fault-soak.sh "${args[@]}"
