#!/usr/bin/env bash
# Builds and runs the benchmarks: wizard start-up, boot-mode entry, upload throughput against the
# line rate, responsiveness, CPU while waiting, memory. They print figures; nothing is asserted.
#   scripts/bench.sh           the firmware image at 115200 baud (about 3 minutes)
#   scripts/bench.sh --quick   the settings-reset image instead (about 1 minute)
#   scripts/bench.sh [--quick] --through-ser2net
#                              boot-mode entry and upload through ser2net on the loopback address
#   scripts/bench.sh [--quick] --window
#                              the wizard in a real window on an X server of its own (Xvfb), with a
#                              timer in its event loop recording its lateness during a whole upgrade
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
window=false
args=()
for arg in "$@"; do
  if [ "$arg" = --window ]; then window=true; else args+=("$arg"); fi
done
if $window; then
  cmake --build --preset default --target bench_wizard_response kavrin-sim
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" build/bench_wizard_response "${args[@]}"
  exit
fi
cmake --build --preset default --target bench_upgrade bench_wizard_startup kavrin-sim
build/bench_wizard_startup
build/bench_upgrade "${args[@]}"
