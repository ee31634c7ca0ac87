#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each one for
# the given number of seconds on a fresh copy of its seeds, never on the
# seeds in tests/fuzz/corpus themselves. Prints one line per target with the
# inputs it ran and the crashes it found; fails when a target crashed, broke
# one of its properties, or did not run.
#   scripts/fuzz.sh [seconds-per-target]      default 60
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [seconds-per-target]" >&2
  exit 2
fi
build=build/fuzz

cmake --preset fuzz >/dev/null
# Only the fuzz targets and the libraries under them (the preset's build):
# the rest of the project has its own builds in scripts/test.sh.
if ! cmake --build --preset fuzz -j "$(nproc)" >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  echo "the fuzz build failed; the whole log is $build/build.log" >&2
  exit 1
fi
# The targets as tests/fuzz/CMakeLists.txt lists them.
mapfile -t targets <"$build/tests/fuzz/targets.txt"

failed=()
printf '%-20s %14s %8s\n' target executions crashes
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target
  log=$build/logs/$target.log
  rm -rf "$corpus" "$artifacts"
  mkdir -p "$corpus" "$artifacts" "$build/logs"
  cp tests/fuzz/corpus/"$target"/* "$corpus"/
  status=0
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  crashes=$(find "$artifacts" -type f | wc -l)
  printf '%-20s %14s %8s\n' "$target" "${executions:-?}" "$crashes"
  if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ] || [ -z "$executions" ]; then
    failed+=("$target")
  fi
done

for target in "${failed[@]}"; do
  echo "--- $target failed; its log is $build/logs/$target.log" >&2
  grep -E 'property failed|ERROR|runtime error|SUMMARY' "$build/logs/$target.log" | head -n 5 >&2 || true
  find "$build/artifacts/$target" -type f \
    -printf "    reproduce: $build/tests/fuzz/fuzz_$target %p\n" >&2
done
[ ${#failed[@]} -eq 0 ]
