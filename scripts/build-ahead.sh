#!/usr/bin/env bash
# Builds the trees that ./test.sh tests later, one after another, while it tests the ones before:
# those tests mostly wait on serial lines, timers and Wine, so the processor is free for compiling.
# ./test.sh runs this at the lowest CPU priority in a session of its own, so a test that needs a
# core gets it at once.
#   scripts/build-ahead.sh FOLDER TREE...   TREE: asan, windows or fuzz, built in that order
# After each tree it writes FOLDER/TREE.status: the build's exit status, then its seconds. Its output
# goes to FOLDER/TREE.log. A tree that fails to build is left as it is: the stage that needs it
# builds it again in the foreground, where the error shows in its place. The next tree is built
# all the same.
set -uo pipefail
cd "$(dirname "$0")/.."
folder=$1
shift

build_asan() {
  cmake --preset asan >/dev/null && cmake --build --preset asan
}

# The Windows build runs its image check through Wine, in the prefix the Windows stage uses.
build_windows() {
  (
    source scripts/windows-stage.sh
    prepare_wine_prefix
    cmake --preset windows >/dev/null && cmake --build --preset windows
  )
}

build_fuzz() { scripts/fuzz.sh --build-only; }

for tree in "$@"; do
  started=$SECONDS
  status=0
  "build_$tree" >"$folder/$tree.log" 2>&1 </dev/null || status=$?
  # Written whole under another name first, so a reader never sees half a status.
  printf '%s %s\n' "$status" "$((SECONDS - started))" >"$folder/$tree.status.part"
  mv "$folder/$tree.status.part" "$folder/$tree.status"
done
