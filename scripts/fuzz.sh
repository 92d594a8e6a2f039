#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for SECONDS from its seed corpus.
#   scripts/fuzz.sh [BUILD_DIR] [SECONDS]     defaults: build-fuzz, 30
# What a run finds new goes to BUILD_DIR/fuzz-corpus/TARGET (the seeds in the
# repository are only read); a failing input is saved as
# BUILD_DIR/fuzz-findings/TARGET-crash-... (a hang of 20 s counts as one) and
# the script exits with 1.
# Extra libFuzzer options come from FUZZ_ARGS (e.g. FUZZ_ARGS="-jobs=2 -workers=2").
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh checks
build="${1:-build-fuzz}"
seconds="${2:-30}"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_FUZZ=ON \
  -DTARVEX_SANITIZE=address,undefined >/dev/null
cmake --build "$build" --target fuzzers -j "$(nproc)"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
failed=0
for fuzzer in "$build"/fuzz/*_fuzzer; do
  name=$(basename "$fuzzer" _fuzzer)
  seeds=fuzz/$name/corpus
  corpus=$build/fuzz-corpus/$name
  findings=$build/fuzz-findings
  mkdir -p "$corpus" "$findings"
  options=(-max_total_time="$seconds" -timeout=20 -max_len=4096 -print_final_stats=1 -artifact_prefix="$findings/$name-")
  [ -f "fuzz/$name/$name.dict" ] && options+=(-dict="fuzz/$name/$name.dict")
  log=$build/fuzz-$name.log
  # shellcheck disable=SC2086
  if "$fuzzer" "${options[@]}" ${FUZZ_ARGS:-} "$corpus" "$seeds" >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed=1
  fi
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
  rate=$(grep -oE 'exec/s: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || echo "?")
  coverage=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || echo "?")
  printf '%-22s %-6s %8s runs  %6s exec/s  %5s edges\n' "$name" "$status" "$runs" "$rate" "$coverage"
  if [ "$status" = FAILED ]; then
    grep -E 'ERROR|SUMMARY|_fuzzer:|^    #[0-9]' "$log" | head -30 | sed 's/^/    /'
    echo "    whole log: $log"
  fi
done
exit $failed
