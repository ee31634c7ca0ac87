#!/usr/bin/env bash
# The cost of the status line: the same walk with standard error on a
# terminal (the status line drawn) and in /dev/null (none), both started by
# script(1), so that both pay for its pseudo-terminal alike; standard output
# goes to a file in both. Two measures:
# - instructions (callgrind) of PLAIN, the build without the read-ahead,
#   whose threads do more or less of the work as the timing falls: exact
#   from run to run, and an upper bound, since under callgrind the walk is
#   many times slower and the line is redrawn that many times more often
#   per entry;
# - time of TARVEX (hyperfine, interleaved runs), which a busy machine blurs.
#
#   bench/status.sh TARVEX PLAIN MAKETREE [ENTRIES]   (default 20,000 entries)
set -euo pipefail
if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "usage: $0 TARVEX PLAIN MAKETREE [ENTRIES]" >&2
  exit 2
fi
tarvex=$1
plain=$2
maketree=$3
entries=${4:-20000}
for tool in hyperfine script valgrind python3; do
  command -v "$tool" >/dev/null || { echo "status.sh needs $tool" >&2; exit 2; }
done
user=$(id -un)
work=$(mktemp -d "${TMPDIR:-/tmp}/tvx-status.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$maketree" tree "$work/tree" "$entries" 1 >/dev/null
walk="/o:$user /s $work/tree >$work/out.txt"
shown="script -qec '$tarvex $walk' /dev/null"
hidden="script -qec '$tarvex $walk 2>/dev/null' /dev/null"

# Instructions of tarvex alone: callgrind's log goes to a file, not to the
# terminal.
instructions() {
  script -qec "valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    --log-file=$work/callgrind.log $plain $walk $1" /dev/null >"$work/terminal.txt"
  sed -n 's/.*Collected : //p' "$work/callgrind.log"
}
with=$(instructions "")
draws=$(tr '\r' '\n' <"$work/terminal.txt" | grep -c ' scanned, ' || true)
without=$(instructions "2>/dev/null")

hyperfine -N --style none --warmup 2 --runs 15 --export-json "$work/status.json" \
  -n "status line" "$shown" -n "no status line" "$hidden" >/dev/null 2>&1
python3 - "$work/status.json" "$entries" "$with" "$without" "$draws" <<'PY'
import json, sys
path, entries, with_, without, draws = sys.argv[1:]
with_, without = int(with_), int(without)
medians = {r["command"]: r["median"] for r in json.load(open(path))["results"]}
shown, hidden = medians["status line"], medians["no status line"]
print(f"{int(entries):,} entries: instructions {with_:,} with the status line "
      f"({draws} draws under callgrind), {without:,} without: "
      f"{100 * (with_ / without - 1):+.2f} %")
print(f"time: median {shown:.3f} s with, {hidden:.3f} s without: "
      f"{100 * (shown / hidden - 1):+.1f} %")
PY
