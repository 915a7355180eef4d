#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each of them.
#   scripts/fuzz.sh --smoke        a short run of each target (part of ./test.sh)
#   scripts/fuzz.sh [SECONDS]      a longer campaign, SECONDS per target (default 600)
#   scripts/fuzz.sh --build-only   only builds the targets (./test.sh does so ahead of the run)
# The corpora in tests/fuzz/corpus/ grow with what the runs find; commit them when they do.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=600
build_only=0
[ "${1:-}" = "--smoke" ] && seconds=15
[ "${1:-}" = "--build-only" ] && build_only=1
[[ "${1:-}" =~ ^[0-9]+$ ]] && seconds=$1

scripts/install-deps.sh core fuzz
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKAVRIN_FUZZ=ON -DKAVRIN_BUILD_GUI=OFF -DKAVRIN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build build-fuzz -j2 --target fuzz_receiver_bytes fuzz_intel_hex fuzz_record_line fuzz_telnet fuzz_minisign
[ $build_only -eq 1 ] && exit 0

# Each target runs alone in its process for its whole time; two run at once, one a core.
run_target() {
  local target=$1 corpus=tests/fuzz/corpus/$1 work=build-fuzz/corpus-$1
  mkdir -p "$work"
  (cd build-fuzz && ./fuzz_$target -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 "../$work" "../$corpus") >"build-fuzz/fuzz_$target.log" 2>&1
}

failed=0
targets=(receiver_bytes intel_hex record_line telnet minisign)
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pair=("${targets[@]:i:2}")
  pids=()
  for target in "${pair[@]}"; do
    echo "--- fuzz_$target: $seconds s"
    run_target "$target" &
    pids+=($!)
  done
  for j in "${!pair[@]}"; do
    target=${pair[$j]}
    log=build-fuzz/fuzz_$target.log
    if wait "${pids[$j]}"; then
      printf 'fuzz_%s: ' "$target"
      grep -E "^#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss" "$log" | tr '\n' ' '
      echo
    else
      tail -n 60 "$log"
      echo "fuzz_$target found a failure; the input is saved in build-fuzz/ (crash-*, timeout-*, leak-*)"
      failed=1
    fi
  done
  [ $failed -eq 0 ] || exit 1
done
