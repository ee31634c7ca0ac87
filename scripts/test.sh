#!/usr/bin/env bash
# Builds tarvex for both targets and runs every test: the POSIX build
# natively, the Windows build under Wine, and the POSIX build once more with
# AddressSanitizer and UBSan. Each is a preset of CMakePresets.json, built in
# build/<preset>. The fourth, not run by default, runs the fault tests, which
# run the read-ahead's threads, under ThreadSanitizer.
#   scripts/test.sh            the first three
#   scripts/test.sh posix      only one of: posix, windows, sanitize, tsan
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(posix windows sanitize)

for target in "${targets[@]}"; do
  case "$target" in
    posix | windows | sanitize | tsan) ;;
    *) echo "unknown target: $target" >&2; exit 2 ;;
  esac
  echo "=== $target ==="
  cmake --preset "$target" >/dev/null
  cmake --build --preset "$target" -j "$jobs"
  ctest --preset "$target" -j "$jobs"
done
