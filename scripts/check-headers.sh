#!/usr/bin/env bash
# Fails, naming the header, when a header does not compile on its own: each
# is included by a file of that one line and compiled as each build
# compiles it, every header but the Windows layer's with the POSIX build's
# compiler, and with mingw-w64 every header that does not take in one of the
# POSIX layer's as mingw-w64's preprocessor follows its includes (so also
# win32/Win32.h and win32/TvxCalls.h, which take one in on POSIX only). A
# header that needs another included before it makes every file that
# includes it first fail, far from the header at fault.
set -euo pipefail
cd "$(dirname "$0")/.."
# What CMakeLists.txt defines for every file that includes rtl/StdOut.h.
export TVX_HEADER_FLAGS="-std=c++20 -fsyntax-only -Wall -Wextra -Werror -I. -DTVX_FILE_OUTPUT_BUFFER=65536"
# Compiles each header named on standard input with the compiler $1; prints
# the compiler's words and the header's name for each that fails.
compile_alone() {
  # shellcheck disable=SC2016 # expanded by the inner shell, a header at a time
  xargs -P "$(nproc)" -I{} sh -c 'printf "#include \"%s\"\n" "$2" |
    "$1" $TVX_HEADER_FLAGS -x c++ - || { echo "$2: does not compile alone ($1)"; exit 1; }' \
    sh "$1" {} >&2
}
# Prints each header named on standard input that the Windows build's
# preprocessor, following its includes, never takes to the POSIX layer.
windows_side() {
  # shellcheck disable=SC2016 # expanded by the inner shell, a header at a time
  xargs -P "$(nproc)" -I{} sh -c 'printf "#include \"%s\"\n" "$1" |
    x86_64-w64-mingw32-g++-posix -std=c++20 -I. -MM -MG -x c++ - |
    grep -q "win32/posix/" || echo "$1"' sh {}
}
mapfile -t headers < <(git ls-files '*.h' ':!win32/windows/')
mapfile -t windows < <(git ls-files '*.h' ':!win32/posix/' | windows_side | sort)
failed=0
printf '%s\n' "${headers[@]}" | compile_alone "${CXX:-c++}" || failed=1
printf '%s\n' "${windows[@]}" | compile_alone x86_64-w64-mingw32-g++-posix || failed=1
[ "$failed" -eq 0 ] || { echo "headers: some do not compile alone" >&2; exit 1; }
echo "headers: ${#headers[@]} on POSIX, ${#windows[@]} on Windows, each compiles alone"
