#!/usr/bin/env bash
# Static checks beyond the compilers' warnings: the rules of .editorconfig
# over every tracked text file (scripts/editorconfig.py), every file of the
# layers on its map (scripts/maps.py), every header compiling alone
# (scripts/check-headers.sh), shellcheck over every shell script,
# flake8 (.flake8) over every Python file, then clang-tidy with the checks
# of .clang-tidy over every source file that the POSIX build compiles (its
# compile_commands.json; the build is configured if it is not yet). Fails on
# any finding.
#   scripts/lint.sh                 all of it
#   scripts/lint.sh --no-tidy       all but clang-tidy, the slow part
#   scripts/lint.sh <file-regex>    clang-tidy only, over the files that match
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -eq 0 ] || [ "$1" = --no-tidy ]; then
  python3 scripts/editorconfig.py
  python3 scripts/maps.py
  bash scripts/check-headers.sh
  mapfile -t scripts < <(git ls-files '*.sh' .ci/run)
  shellcheck "${scripts[@]}"
  echo "shellcheck: ${#scripts[@]} scripts, no findings"
  mapfile -t python < <(git ls-files '*.py')
  flake8 "${python[@]}"
  echo "flake8: ${#python[@]} Python files, no findings"
  [ "${1:-}" != --no-tidy ] || exit 0
fi
build=build/posix
[ -f "$build/compile_commands.json" ] || cmake --preset posix >/dev/null
run-clang-tidy -p "$build" -j "$(nproc)" -quiet "${1:-$PWD/(app|bench|platform|rtl|tests|win32)/}" >"$build/clang-tidy.log" 2>&1 ||
  { cat "$build/clang-tidy.log" >&2; echo "clang-tidy found faults (log: $build/clang-tidy.log)" >&2; exit 1; }
echo "clang-tidy: no findings"
