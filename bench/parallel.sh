#!/usr/bin/env bash
# tarvex against the parallel limit (bench/parallel.c: a walk on several
# threads that keeps no order; also with whole directories as its jobs, -s 0),
# side by side with fd and its threads, bfs, find and the one-thread floor,
# all writing to a file:
# - warm, on the 200,000-entry tree, the parallel limit with one thread per
#   CPU, at most 16;
# - on the slow file system (bench/slowfs.c: a FUSE passthrough that waits
#   in every metadata call, the kernel's caches off) over a 20,000-entry
#   tree, the parallel limit with 64 threads. A single-threaded walk takes
#   tens of seconds there: few runs.
#
#   bench/parallel.sh [OPTIONS] TARVEX BENCH   BENCH: the directory of the
#                                              built tvx_* programs
# Options:
#   --tree DIR          the warm runs' tree instead of a new one
#   --entries N         entries of the new warm tree (default 200,000)
#   --runs N            warm runs of each command (default 10)
#   --fuse-entries N    entries of the slow file system's tree (default 20,000)
#   --fuse-runs N       runs of each command there (default 2)
#   --fuse-rounds N     hyperfine runs there, the commands' order turned
#                       each time (default 1)
#   --delay US          the slow file system's wait per call (default 200)
#   --skip warm|fuse    leave a section out
#   --goals             the slow file system's goals only: tarvex against
#                       the limit with 64 threads and fd, each after a
#                       warm-up run, the ratios against their bounds, and
#                       the calls of tarvex's walk thread (strace -f)
#
# The slow file system needs root (or a user allowed to mount FUSE),
# fusermount3 and tvx_slowfs, which is built where libfuse3 is found.
set -euo pipefail
usage() {
  echo "usage: $0 [--tree DIR] [--entries N] [--runs N] [--fuse-entries N]" \
    "[--fuse-runs N] [--fuse-rounds N] [--delay US] [--skip warm|fuse] [--goals]" \
    "TARVEX BENCH" >&2
  exit 2
}
tree=
entries=200000
runs=10
fuse_entries=20000
fuse_runs=2
fuse_rounds=1
delay=200
skip=
goals=0
while [ $# -gt 2 ]; do
  if [ "$1" = --goals ]; then
    goals=1
    shift
    continue
  fi
  case "$1" in
    --tree) tree=$2 ;;
    --entries) entries=$2 ;;
    --runs) runs=$2 ;;
    --fuse-entries) fuse_entries=$2 ;;
    --fuse-runs) fuse_runs=$2 ;;
    --fuse-rounds) fuse_rounds=$2 ;;
    --delay) delay=$2 ;;
    --skip) skip=$2 ;;
    *) usage ;;
  esac
  shift 2
done
[ $# -eq 2 ] || usage
tarvex=$1
bench=$2
for tool in hyperfine python3 bfs fdfind; do
  command -v "$tool" >/dev/null || { echo "parallel.sh needs $tool" >&2; exit 2; }
done
tables="python3 $(dirname "$0")/tables.py"
user=$(id -un)
uid=$(id -u)
cpus=$(nproc)
threads=$((cpus < 16 ? cpus : 16))
work=$(mktemp -d "${TMPDIR:-/tmp}/tvx-parallel.XXXXXX")
mounted=
cleanup() {
  [ -z "$mounted" ] || fusermount3 -u "$mounted"
  rm -rf "$work"
}
trap cleanup EXIT
out=$work/out.txt

# ROUNDS hyperfine runs over the name/command pairs, each starting one
# command further down the list, then the medians with tarvex's time over
# each command's.
# time_side_by_side LABEL ROUNDS RUNS WARMUP NAME COMMAND...
time_side_by_side() {
  local label=$1 rounds=$2 runs=$3 warmup=$4
  shift 4
  local pairs=("$@") round start args
  for round in $(seq "$rounds"); do
    start=$(((round - 1) % (${#pairs[@]} / 2) * 2))
    args=()
    set -- "${pairs[@]:start}" "${pairs[@]:0:start}"
    while [ $# -gt 0 ]; do
      args+=(-n "$1" "$2")
      shift 2
    done
    hyperfine -N --style none --warmup "$warmup" --runs "$runs" --output="$out" \
      --export-json "$work/$label.$round.json" "${args[@]}" >>"$work/hyperfine.log" 2>&1 ||
      { tail -n 20 "$work/hyperfine.log" >&2; exit 1; }
  done
  $tables times "tarvex /s" "$work/$label".*.json
}

# The parallel limit counts what find lists, or it is no limit of the same walk.
check_count() {
  local dir=$1 counted listed
  counted=$("$bench/tvx_parallel" "$threads" "$uid" "$dir")
  listed=$(find "$dir" -mindepth 1 -user "$user" ! -name '.*' | wc -l)
  if [ "$counted" != "$listed" ]; then
    echo "parallel.sh: the parallel limit counts $counted entries, find lists $listed" >&2
    exit 1
  fi
}

section_warm() {
  if [ -z "$tree" ]; then
    tree=$work/tree
    "$bench/tvx_maketree" tree "$tree" "$entries" 1 >/dev/null
  fi
  check_count "$tree"
  echo
  echo "== warm cache, $(find "$tree" -mindepth 1 | wc -l) entries, output to a file:" \
    "$runs runs; $cpus CPUs =="
  time_side_by_side warm 1 "$runs" 2 \
    "tarvex /s" "$tarvex /o:$user /s $tree" \
    "parallel limit, $threads threads" "$bench/tvx_parallel $threads $uid $tree" \
    "the same, whole directories" "$bench/tvx_parallel -s 0 $threads $uid $tree" \
    "fd ($cpus threads)" "fdfind -HI --owner $user . $tree" \
    "bfs -user" "bfs $tree -user $user" \
    "find -user" "find $tree -user $user" \
    "floor" "$bench/tvx_floor $uid $tree"
}

# The load of the machine beside a table's figures.
load() { echo "  load averages (1, 5, 15 min): $(cut -d ' ' -f 1-3 /proc/loadavg)"; }

# The goals there: tarvex within 3 times the parallel limit with 64 threads
# and 0.6 times fd; then what its walk's thread asks of the file system.
# fuse_goals MOUNTED DIRECTORIES
fuse_goals() {
  local slow=$1 directories=$2
  load
  time_side_by_side fuse "$fuse_rounds" "$fuse_runs" 1 \
    "tarvex /s" "$tarvex /o:$user /s $slow" \
    "parallel limit, 64 threads" "$bench/tvx_parallel 64 $uid $slow" \
    "fd ($cpus threads)" "fdfind -HI --owner $user . $slow"
  load
  $tables goal time "tarvex /s" "parallel limit, 64 threads" 3 "$work"/fuse.*.json
  $tables goal time "tarvex /s" "fd ($cpus threads)" 0.6 "$work"/fuse.*.json
  if command -v strace >/dev/null; then
    strace -f -qq -o "$work/walk.strace" "$tarvex" "/o:$user" /s "$slow" >"$out"
    $tables walk "$directories" "$work/walk.strace"
  fi
}

section_fuse() {
  if [ ! -x "$bench/tvx_slowfs" ] || ! command -v fusermount3 >/dev/null; then
    echo "  the slow file system is left out: no $bench/tvx_slowfs or no fusermount3"
    return 0
  fi
  local source=$work/fuse-source slow=$work/slow
  "$bench/tvx_maketree" tree "$source" "$fuse_entries" 1 >/dev/null
  mkdir -p "$slow"
  "$bench/tvx_slowfs" "--delay=$delay" "$source" "$slow"
  mounted=$slow
  # The first walk after mounting makes the kernel's entries for every name
  # and takes several times longer than the next; every timed run comes
  # after it.
  "$bench/tvx_parallel" 64 all "$slow" >/dev/null
  echo
  echo "== slow file system ($delay us a call, kernel caches off), $fuse_entries entries:" \
    "$fuse_rounds rounds of $fuse_runs runs =="
  if [ "$goals" = 1 ]; then
    fuse_goals "$slow" "$(find "$source" -type d | wc -l)"
  else
    time_side_by_side fuse "$fuse_rounds" "$fuse_runs" 0 \
      "tarvex /s" "$tarvex /o:$user /s $slow" \
      "parallel limit, 64 threads" "$bench/tvx_parallel 64 $uid $slow" \
      "the same, whole directories" "$bench/tvx_parallel -s 0 64 $uid $slow" \
      "fd ($cpus threads)" "fdfind -HI --owner $user . $slow" \
      "bfs -user" "bfs $slow -user $user" \
      "find -user" "find $slow -user $user"
  fi
  fusermount3 -u "$slow"
  mounted=
}

[ "$skip" = warm ] || section_warm
[ "$skip" = fuse ] || section_fuse
