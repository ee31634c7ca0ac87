#!/usr/bin/env bash
# Builds tarvex for both targets and runs every test: the POSIX build
# natively, the Windows build under Wine, and the POSIX build once more with
# AddressSanitizer and UBSan.
#   scripts/test.sh            all three
#   scripts/test.sh posix      only one of: posix, windows, sanitize
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(posix windows sanitize)

for target in "${targets[@]}"; do
  case "$target" in
    posix) args=() ;;
    windows) args=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake) ;;
    sanitize) args=(-DTVX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
    *) echo "unknown target: $target" >&2; exit 2 ;;
  esac
  echo "=== $target ==="
  cmake -S . -B "build/$target" -DTVX_WERROR=ON "${args[@]}" >/dev/null
  cmake --build "build/$target" -j "$jobs"
  ctest --test-dir "build/$target" --output-on-failure -j "$jobs"
done
