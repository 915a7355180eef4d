#!/usr/bin/env bash
# Builds and runs the benchmarks: wizard start-up, boot-mode entry, upload throughput against the
# line rate, responsiveness, CPU while waiting, memory. They print figures; nothing is asserted.
#   scripts/bench.sh           the firmware image at 115200 baud (about 3 minutes)
#   scripts/bench.sh --quick   the settings-reset image instead (about 1 minute)
#   scripts/bench.sh [--quick] --through-ser2net
#                              boot-mode entry and upload through ser2net on the loopback address
#   scripts/bench.sh --fleet [N...]
#                              N receivers at once (default 8 and 16) against one alone, with the
#                              settings-reset image at 115200 baud: wall-time ratio and the
#                              supervisor's CPU (about 3 minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --fleet ]; then
  scripts/install-deps.sh core
  cmake --preset default >/dev/null
  cmake --build --preset default --target kavrin-upgrade-cli kavrin-sim
  exec python3 bench/fleet_bench.py build/kavrin-upgrade-cli build/kavrin-sim "${@:2}"
fi
scripts/install-deps.sh core gui
cmake --preset default >/dev/null
cmake --build --preset default --target bench_upgrade bench_wizard_startup kavrin-sim
build/bench_wizard_startup
build/bench_upgrade "$@"
