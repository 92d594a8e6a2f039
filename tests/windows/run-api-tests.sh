#!/usr/bin/env bash
# Runs test programs of a Windows build under Wine, each as one process (a
# Wine start per test case would cost more than the tests), and prints one
# line per program. Exit status 1 when any program failed.
#   tests/windows/run-api-tests.sh BUILD_DIR LABEL [GTEST_FILTER [PREFIXES]]
# PREFIXES chooses the programs, PREFIX_*_test.exe for each PREFIX: "api
# windows" (the default: the API tests, the threading tests among them, and
# the Windows-only ones) or "grab" (the grab library's tests).
# WINEPREFIX names a prefix with the simulated driver running
# (tests/windows/wine-prefix.sh up).
set -uo pipefail

build=${1:?build directory}
label=${2:?label}
filter=${3:-*}
prefixes=${4:-api windows}
logs=$build/wine-test-logs/$label
mkdir -p "$logs"

# /usr/bin/wine starts either loader as the program needs.
failed=0
programs=()
for prefix in $prefixes; do
  programs+=("$build"/bin/"$prefix"_*_test.exe)
done
for program in "${programs[@]}"; do
  [ -e "$program" ] || continue
  name=$(basename "$program" .exe)
  start=$(date +%s)
  timeout 120 wine "$program" --gtest_brief=1 "--gtest_filter=$filter" </dev/null >"$logs/$name.log" 2>&1
  status=$?
  summary=$(grep -E '^\[  (PASSED|FAILED|SKIPPED) +\] [0-9]+ test' "$logs/$name.log" | tr -s ' ' | tr '\n' ' ')
  printf '%-8s %-32s %4ss  %s\n' "$label" "$name" "$(($(date +%s) - start))" "$summary"
  if [ $status -ne 0 ]; then
    failed=1
    grep -E '^\[  FAILED  \]|Failure$' "$logs/$name.log" | head -20 | sed 's/^/    /'
    [ $status -eq 124 ] && echo "    timed out"
  fi
done
exit $failed
