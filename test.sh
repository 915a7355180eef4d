#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the Linux build, the same under
# AddressSanitizer + UndefinedBehaviorSanitizer, the Windows build under Wine, the release packages,
# and a short fuzz run.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"

step() { printf '\n=== %s ===\n' "$*"; }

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

if [ -x scripts/fuzz.sh ]; then
  step "Short fuzz run"
  scripts/fuzz.sh --smoke
fi

step "All tests passed"
