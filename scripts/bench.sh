#!/usr/bin/env bash
# Builds and runs the benchmarks: wizard start-up, boot-mode entry, upload throughput against the
# line rate, responsiveness, CPU while waiting, memory. They print figures; nothing is asserted.
#   scripts/bench.sh           the firmware image at 115200 baud (about 3 minutes)
#   scripts/bench.sh --quick   the settings-reset image instead (about 1 minute)
#   scripts/bench.sh [--quick] --through-ser2net
#                              boot-mode entry and upload through ser2net on the loopback address
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh core gui
cmake --preset default >/dev/null
cmake --build --preset default --target bench_upgrade bench_wizard_startup kavrin-sim
build/bench_wizard_startup
build/bench_upgrade "$@"
