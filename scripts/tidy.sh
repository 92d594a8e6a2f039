#!/usr/bin/env bash
# clang-tidy with the project's .clang-tidy over the library and the
# simulator (Linux sources), from the compile commands of a build folder.
#   scripts/tidy.sh [BUILD_DIR]      default build directory: build
# The build folder must be configured (scripts/test.sh does that).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
[ -f "$build/compile_commands.json" ] || cmake -S . -B "$build" -G Ninja >/dev/null
mapfile -t files < <(git ls-files 'src/*.cpp' 'sim/core/*.cpp' 'sim/linux/*.cpp')
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${files[@]}" >"$build/clang-tidy.log" 2>&1 || {
  sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E -A3 '(error|warning): ' >&2
  echo "clang-tidy found the above (whole output: $build/clang-tidy.log)" >&2
  exit 1
}
echo "clang-tidy: ${#files[@]} files clean"
