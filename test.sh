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
trap print_stage_times EXIT
step() {
  close_stage
  printf '\n=== %s ===\n' "$*"
  stage_name="$*"
  stage_started=$SECONDS
}

step "Installing missing packages"
scripts/install-deps.sh

for preset in default asan; do
  step "Build and test: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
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

if [ -x scripts/check-reproducible.sh ]; then
  step "Reproducible release: two builds of the commit, compared byte for byte"
  scripts/check-reproducible.sh
fi

if [ -x scripts/fuzz.sh ]; then
  step "Short fuzz run"
  scripts/fuzz.sh --smoke
fi

close_stage
printf '\n=== All tests passed ===\n'
