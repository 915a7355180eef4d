#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the Linux build, the same under
# AddressSanitizer + UndefinedBehaviorSanitizer, the Windows build under Wine, the release packages,
# two release builds compared byte for byte, and a short fuzz run.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"

# Each stage's time, printed at the end (and on a failure), so that a slow stage shows at once.
stage_names=()
stage_seconds=()
stage_started=$SECONDS
stage_name=""
close_stage() {
  if [ -n "$stage_name" ]; then
    stage_names+=("$stage_name")
    stage_seconds+=($((SECONDS - stage_started)))
  fi
  stage_name=""
}
print_stage_times() {
  close_stage
  printf '\n%-60s %8s\n' "stage" "seconds"
  local i
  for i in "${!stage_names[@]}"; do
    printf '%-60s %8s\n' "${stage_names[$i]}" "${stage_seconds[$i]}"
  done
  printf '%-60s %8s\n' "total" "$SECONDS"
}
background_pid=""
stop_background() {
  if [ -n "$background_pid" ]; then kill -TERM -- "-$background_pid" 2>/dev/null || true; fi
}
trap 'stop_background; print_stage_times' EXIT
trap 'exit 130' INT TERM
step() {
  close_stage
  printf '\n=== %s ===\n' "$*"
  stage_name="$*"
  stage_started=$SECONDS
}

step "Installing missing packages"
scripts/install-deps.sh

# The reproducibility check builds two clones of the commit from nothing, in folders of its own: it
# is nearly all compiling, while the test stages mostly wait on serial lines and timers. So it runs
# beside them, in a session of its own at the lowest CPU priority (the tests keep a core when they
# need one), and its report comes at the end. It starts once the Linux tree is built, so that its
# first build finds that tree's objects in the compiler cache even on a machine without one.
background_log=""
start_reproducibility_check() {
  [ -x scripts/check-reproducible.sh ] || return 0
  background_log=$(mktemp "${TMPDIR:-/tmp}/kavrin-reproducible-log.XXXXXX")
  background_began=$SECONDS
  setsid nice -n 19 scripts/check-reproducible.sh </dev/null >"$background_log" 2>&1 &
  background_pid=$!
}

for preset in default asan; do
  step "Build and test: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  [ "$preset" = default ] && start_reproducibility_check
  ctest --preset "$preset"
done

if [ -x scripts/test-windows.sh ]; then
  step "Windows build under Wine"
  scripts/test-windows.sh
fi

if [ -x scripts/test-package.sh ]; then
  step "Release packages: the Debian package and the Windows zip"
  scripts/test-package.sh
fi

if [ -n "$background_log" ]; then
  step "Reproducible release: two builds of the commit, compared byte for byte"
  background_status=0
  wait "$background_pid" || background_status=$?
  background_pid=""
  cat "$background_log"
  rm -f "$background_log"
  echo "(built beside the stages above: $((SECONDS - background_began)) s from its start)"
  [ $background_status -eq 0 ] || exit $background_status
fi

if [ -x scripts/fuzz.sh ]; then
  step "Short fuzz run"
  scripts/fuzz.sh --smoke
fi

close_stage
printf '\n=== All tests passed ===\n'
