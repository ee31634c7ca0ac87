#!/usr/bin/env bash
# The files that one change of directory of the POSIX walk runs through:
# builds tarvex without optimisation and with -finstrument-functions (the
# standard library left out), preloads bench/StepTrace.c into a run over a
# tree of a few thousand entries, and lets bench/stepfiles.py name the files
# of the median step of each kind. Every function counts, the inline ones of
# headers too; a source file counts once however often a step comes back to
# it.
#
#   bench/stepfiles.sh MAKETREE [ENTRIES]   (default 2,000 entries)
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 MAKETREE [ENTRIES]" >&2
  exit 2
fi
maketree=$1
entries=${2:-2000}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tvx-stepfiles.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=Debug -DTVX_TESTS=OFF \
  "-DCMAKE_CXX_FLAGS=-finstrument-functions -finstrument-functions-exclude-file-list=/usr/include" \
  >"$work/configure.log"
cmake --build "$work/build" -j "$(nproc)" --target tarvex >"$work/build.log"
cc -shared -fPIC -O2 -o "$work/libsteptrace.so" "$root/bench/StepTrace.c" -ldl
"$maketree" tree "$work/tree" "$entries" 1 >/dev/null
# A directory's times prove a listing current only once they are older than
# the file system's time steps: a worker's listing is handed whole after that.
sleep 3
(cd "$work/tree" && TVX_STEP_TRACE="$work/trace.txt" LD_PRELOAD="$work/libsteptrace.so" \
  "$work/build/tarvex" "/o:$(id -un)" /s >/dev/null)
python3 "$root/bench/stepfiles.py" "$work/build/tarvex" "$work/trace.txt" "$root"
