#!/usr/bin/env bash
# Runs the Windows stage's tests N times in a row on the existing build (build-win/, made by
# scripts/test-windows.sh) and prints how many runs passed. Each run's output is kept in
# build-win/soak/run-K.log. Exits non-zero unless every run passed.
#   scripts/soak-windows.sh N
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-stage.sh

runs=${1:-}
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "usage: scripts/soak-windows.sh N   (N runs, N at least 1)" >&2; exit 2; }
[ -f build-win/CTestTestfile.cmake ] || fail "no Windows build in build-win/: run scripts/test-windows.sh first"
[ -x build/kavrin-sim ] || fail "no build/kavrin-sim: run scripts/test-windows.sh first"

prepare_wine_prefix
mkdir -p build-win/soak
passed=0 relaunches=0
for run in $(seq "$runs"); do
  log="build-win/soak/run-$run.log"
  start=$SECONDS
  if run_windows_tests >"$log" 2>&1; then
    passed=$((passed + 1))
    outcome="passed"
  else
    outcome="FAILED"
  fi
  launches=$(wc -l <build-win/wine-relaunches.log)
  relaunches=$((relaunches + launches))
  echo "run $run of $runs: $outcome in $((SECONDS - start)) s; programs Wine did not start: $launches ($log)"
done
echo "soak-windows: $passed of $runs runs passed; programs Wine did not start (and that were started again): $relaunches"
[ "$passed" -eq "$runs" ]
