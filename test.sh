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
  # Processor time of every program run, the background job's once it has been waited for.
  local fields
  read -ra fields <<<"$(sed -E 's/.*\) //' /proc/$$/stat)"
  printf '%-60s %8s\n' "processor time (user + system, all programs)" \
    "$(((fields[13] + fields[14]) / $(getconf CLK_TCK)))"
}
# stop_background is defined below; until then there is nothing in the background to stop.
trap 'if declare -F stop_background >/dev/null; then stop_background; fi; print_stage_times' EXIT
trap 'exit 130' INT TERM
step() {
  close_stage
  printf '\n=== %s ===\n' "$*"
  stage_name="$*"
  stage_started=$SECONDS
}

step "Installing missing packages"
scripts/install-deps.sh

# The later trees are built ahead, while the stages before them test: those tests mostly wait on
# serial lines, timers and Wine, while building is nearly all compiling. So once the Linux tree is
# built, one background job builds the sanitizer tree, then the Windows tree, then the fuzz targets
# (scripts/build-ahead.sh), and then runs the reproducibility check, which builds two clones of the
# commit from nothing. It runs in a session of its own at the lowest CPU priority, so a test that
# needs a core gets it at once. Each stage then waits for its tree if it is not built yet, and builds
# it once more in the foreground: nothing to do when it was built ahead, and the place where a
# compile error shows when it was not. The check's report comes in its own stage.
background_pid=""
ahead_dir=""
background_log=""
start_building_ahead() {
  ahead_dir=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-ahead.XXXXXX")
  local trees=(asan)
  [ -x scripts/test-windows.sh ] && trees+=(windows)
  [ -x scripts/fuzz.sh ] && trees+=(fuzz)
  [ -x scripts/check-reproducible.sh ] && background_log=$ahead_dir/reproducible.log
  background_began=$SECONDS
  setsid nice -n 19 bash -c '
    scripts/build-ahead.sh "$1" "${@:3}"
    touch "$1/all-built"
    [ -z "$2" ] || exec scripts/check-reproducible.sh >"$2" 2>&1
  ' build-ahead "$ahead_dir" "$background_log" "${trees[@]}" </dev/null >/dev/null 2>&1 &
  background_pid=$!
}

# Waits until TREE is built ahead (or the background job has gone on without it), and says how it went.
wait_for_tree() {
  local tree=$1 waiting_since=$SECONDS status seconds
  [ -n "$ahead_dir" ] || return 0
  until [ -f "$ahead_dir/$tree.status" ] || [ -f "$ahead_dir/all-built" ]; do
    kill -0 "$background_pid" 2>/dev/null || break
    sleep 1
  done
  if [ -f "$ahead_dir/$tree.status" ]; then
    read -r status seconds <"$ahead_dir/$tree.status"
    if [ "$status" -eq 0 ]; then
      echo "($tree: built ahead in $seconds s; this stage waited $((SECONDS - waiting_since)) s for it)"
    else
      echo "($tree: the build ahead failed after $seconds s; building it here)"
    fi
  fi
}
stop_background() {
  if [ -n "$background_pid" ]; then kill -TERM -- "-$background_pid" 2>/dev/null || true; fi
  if [ -n "$ahead_dir" ]; then rm -rf "$ahead_dir"; fi
}

for preset in default asan; do
  step "Build and test: $preset"
  [ "$preset" = asan ] && wait_for_tree asan
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  [ "$preset" = default ] && start_building_ahead
  ctest --preset "$preset"
done

# A QEMU guest with Debian's kernel runs the program through the 8250 and ftdi_sio drivers (one VM,
# one processor; the kernel is unpacked once into build/real-drivers).
if [ -x scripts/test-real-drivers.sh ]; then
  step "Real serial drivers in a QEMU guest (8250, ftdi_sio, unplug)"
  scripts/test-real-drivers.sh build
fi

if [ -x scripts/test-windows.sh ]; then
  step "Windows build under Wine"
  wait_for_tree windows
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
  echo "(the trees built ahead and this check: $((SECONDS - background_began)) s from their start, beside the stages above)"
  [ $background_status -eq 0 ] || exit $background_status
fi

if [ -x scripts/fuzz.sh ]; then
  step "Short fuzz run"
  wait_for_tree fuzz
  scripts/fuzz.sh --smoke
fi

close_stage
printf '\n=== All tests passed ===\n'
