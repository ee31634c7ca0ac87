#!/usr/bin/env bash
# Times tarvex against GNU find, bfs, fd and a minimal C walk (bench/floor.c,
# the floor; with -o, the ordered floor, which lists in tarvex's order) on a
# generated tree, all writing to a file, and measures what explains the
# times: system calls, instructions and peak memory per entry.
# Every tree lives in a temporary directory that is removed at the end.
#
#   scripts/bench.sh            the 200,000-entry tree (a few minutes)
#   scripts/bench.sh --quick    a 20,000-entry tree, fewer runs
# Options, after --quick if both are given:
#   --rounds N    hyperfine rounds, interleaving the commands (default 3)
#   --runs N      runs of each command per round (default 5)
#   --cold-rounds N  rounds of the cold runs, one run each (default 3)
#   --big N       entries of the larger tree of the read-ahead section
#                 (default 2,000,000; 0 leaves it out)
#   --skip LIST   comma-separated sections to leave out:
#                 warm,owners,buffer,syscalls,instructions,memory,deep,readahead,
#                 parallel,status,startup,descriptors,wine,goals
#   --only LIST   comma-separated sections to run, leaving out the rest
#   --check       only the checks of bench/check.sh, then stop
#
# The speed goals of the Linux build, each with its figures and bound:
#   scripts/bench.sh --only goals --rounds 8 --runs 2 --cold-rounds 5
#
# Run as root for the whole picture: the generated tree then has several
# owners, and the read-ahead section can drop the page cache for its cold
# runs. Tools: apt-get install hyperfine bfs fd-find strace valgrind time
# libfuse3-dev fuse3 pkg-config.
#
# Each section is one function, bench_<section>; main, at the end, is the
# table of contents. The settings below are set once, by the options and the
# set-up; what differs from one timing to the next is passed as arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

entries=200000
small_entries=20000
flat_sizes=(1000 100000 1000000)
big_entries=2000000
flat_directories=3
flat_entries=100000
rounds=3
runs=5
cold_rounds=3
skip=,
only=
check_only=0

# The hyperfine option that drops the page cache before every run.
cold_prepare="sh -c 'sync; echo 3 > /proc/sys/vm/drop_caches'"

parse_options() {
  while [ $# -gt 0 ]; do
    case "$1" in
      --quick) entries=20000; small_entries=20000; flat_sizes=(1000 10000 100000); rounds=2; runs=3
        big_entries=0; flat_entries=10000; cold_rounds=2 ;;
      --rounds) rounds=$2; shift ;;
      --runs) runs=$2; shift ;;
      --cold-rounds) cold_rounds=$2; shift ;;
      --big) big_entries=$2; shift ;;
      --skip) skip=",$2,"; shift ;;
      --only) only=",$2,"; shift ;;
      --check) check_only=1 ;;
      *) echo "usage: $0 [--quick] [--rounds N] [--runs N] [--cold-rounds N] [--big N]" \
        "[--skip LIST] [--only LIST] [--check]" >&2; exit 2 ;;
    esac
    shift
  done
}

# Configures and builds a preset of CMakePresets.json, its log in its build
# directory; more arguments go to the build (--target).
build_preset() {
  local preset=$1 dir=build/$1
  shift
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" "$@" >"$dir/build.log" 2>&1 ||
    { tail -n 30 "$dir/build.log" >&2; exit 1; }
}

# One hyperfine round over the given name/command pairs.
# hyperfine_round JSON RUNS WARMUP PREPARE NAME COMMAND...; PREPARE may be "".
hyperfine_round() {
  local json=$1 runs=$2 warmup=$3 prepare=$4
  shift 4
  local args=()
  [ -z "$prepare" ] || args+=(--prepare "$prepare")
  while [ $# -gt 0 ]; do
    args+=(-n "$1" "$2")
    shift 2
  done
  hyperfine -N --style none --warmup "$warmup" --runs "$runs" --output="$out" \
    --export-json "$json" "${args[@]}" >>"$work/hyperfine.log" 2>&1 ||
    { tail -n 20 "$work/hyperfine.log" >&2; exit 1; }
}

# Runs ROUNDS rounds and prints the pooled medians with the ratio of the
# first command to each. Each round starts one command further down the list,
# so that no command always runs first, or always after the same one.
# time_commands LABEL ROUNDS RUNS WARMUP PREPARE NAME COMMAND...
time_commands() {
  local label=$1 rounds=$2 runs=$3 warmup=$4 prepare=$5
  shift 5
  local pairs=("$@") files=() round
  local count=$((${#pairs[@]} / 2))
  for round in $(seq "$rounds"); do
    local start=$(((round - 1) % count * 2))
    hyperfine_round "$work/$label.$round.json" "$runs" "$warmup" "$prepare" \
      "${pairs[@]:start}" "${pairs[@]:0:start}"
    files+=("$work/$label.$round.json")
  done
  $tables times "$1" "${files[@]}"
}

drop_caches() { sync && echo 3 >/proc/sys/vm/drop_caches; }

# Peak resident size in KiB of one run, the cache dropped before it or not.
# peak_rss cold|warm COMMAND...
peak_rss() {
  local cold=$1
  shift
  [ "$cold" = cold ] && drop_caches
  /usr/bin/time -f %M -o "$work/rss" "$@" >"$out" && cat "$work/rss"
}

# The threads a run starts besides its first, the page cache dropped
# before it or not.
# threads_started cold|warm COMMAND...
threads_started() {
  local cold=$1
  shift
  [ "$cold" = cold ] && drop_caches
  strace -f -qq --seccomp-bpf -e trace=clone,clone3 -o "$work/clones" "$@" >"$out"
  grep -c -E 'clone3?\(' "$work/clones" || true
}

# The programs and the tree that every section runs on; with --check, the
# checks of bench/check.sh instead.
set_up() {
  local tool
  for tool in hyperfine python3; do
    command -v "$tool" >/dev/null || { echo "bench.sh needs $tool" >&2; exit 2; }
  done
  echo "building build/bench (Release)"
  build_preset bench
  tarvex=$repo/build/bench/tarvex
  # The same program without its read-ahead, for the side-by-side runs.
  build_preset bench-noreadahead
  plain=$repo/build/bench-noreadahead/tarvex
  floor=$repo/build/bench/bench/tvx_floor
  maketree=$repo/build/bench/bench/tvx_maketree
  tables="python3 $repo/bench/tables.py"
  if [ "$check_only" = 1 ]; then
    exec bench/check.sh "$tarvex" "$maketree"
  fi

  work=$(mktemp -d "${TMPDIR:-/tmp}/tvx-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  out=$work/out.txt

  # The account whose entries the plain runs list: on a root run the owner
  # of most of the tree; otherwise the caller, who owns all of it.
  user=$(id -un)
  uid=$(id -u)

  echo "generating trees in $work"
  tree=$work/tree
  "$maketree" tree "$tree" "$entries" 1 >/dev/null
  count=$(find "$tree" -mindepth 1 | wc -l)
  local dirs listing
  dirs=$(find "$tree" -mindepth 1 -type d | wc -l)
  echo "tree: $count entries, $dirs directories; listing the entries of $user (uid $uid)"
  listing=$work/listing.txt
  "$tarvex" "/o:$user" /s "$tree" >"$listing"
  echo "tarvex lists $(wc -l <"$listing") of them"
  # The ordered floor is the floor of tarvex's own order only if it lists
  # tarvex's lines in that order: directories without their slash, LF ends.
  if ! cmp -s <(tr -d '\r' <"$listing" | sed 's#/$##') <("$floor" -o "$uid" "$tree"); then
    echo "bench.sh: the ordered floor does not list what tarvex lists, in its order" >&2
    exit 1
  fi

  # The single-threaded commands whose system calls and instructions are
  # counted; @ stands for the directory they walk. tarvex's read-ahead
  # workers, until they take the cache for warm, are counted with the walk
  # (strace -f).
  counted_runs=(
    "tarvex /s" "$tarvex /o:$user /s @"
    "tarvex /s, no read-ahead" "$plain /o:$user /s @"
    "floor" "$floor $uid @"
    "ordered floor" "$floor -o $uid @"
    "find -user" "find @ -user $user"
    "bfs -user" "bfs @ -user $user"
    "fd -j1" "fdfind -HI -j1 --owner $user . @"
  )
}

bench_warm() {
  echo
  echo "== warm cache, $count entries, output to a file: $rounds rounds of $runs runs =="
  time_commands warm "$rounds" "$runs" 1 "" \
    "tarvex /s" "$tarvex /o:$user /s $tree" \
    "tarvex /s, no read-ahead" "$plain /o:$user /s $tree" \
    "tarvex /s ~" "$tarvex /o:~$user /s $tree" \
    "tarvex /s /v" "$tarvex /o:$user /s /v $tree" \
    "floor" "$floor $uid $tree" \
    "ordered floor" "$floor -o $uid $tree" \
    "find -user" "find $tree -user $user" \
    "find ! -user" "find $tree ! -user $user" \
    "bfs -user" "bfs $tree -user $user" \
    "fd -j1" "fdfind -HI -j1 --owner $user . $tree" \
    "fd" "fdfind -HI --owner $user . $tree"
  echo "  and the negated run against find ! -user:"
  $tables times "tarvex /s ~" "$work"/warm.*.json | grep -E "^  (command|find ! -user)"
}

# What the owner costs beside each line (/l), and the census in place of
# the lines (/c), against the same warm run without either. Every entry
# matches (the first specification names the user's, the last passes the
# rest), so every line carries its owner and every entry is counted; a
# name, not a number, so that no owner's SID is formatted but an orphan's.
bench_owners() {
  echo
  echo "== /l and /c against the same run without them, warm, $count entries =="
  local all="/o:$user /o:~$user"
  time_commands owners "$rounds" "$runs" 1 "" \
    "tarvex /s" "$tarvex $all /s $tree" \
    "tarvex /s /l" "$tarvex $all /s /l $tree" \
    "tarvex /s /c" "$tarvex $all /s /c $tree" \
    "tarvex /s, no read-ahead" "$plain $all /s $tree" \
    "tarvex /s /l, no read-ahead" "$plain $all /s /l $tree" \
    "find -printf %u" "find $tree -mindepth 1 -printf '%u\t%p\n'"
}

# The same program with the 128-byte buffer for files too (the build option
# TVX_FILE_OUTPUT_BUFFER): what handing the output over in 128-byte pieces
# costs on a listing of every entry.
bench_buffer() {
  [ "$entries" -ge 200000 ] || return 0
  echo
  echo "== output buffer: 128 bytes against 64 KiB, $count matches to a file =="
  build_preset bench-buffer128
  time_commands buffer "$rounds" "$runs" 1 "" \
    "64 KiB" "$tarvex /o:~3999999999 /s $tree" \
    "128 bytes" "$repo/build/bench-buffer128/tarvex /o:~3999999999 /s $tree"
}

bench_syscalls() {
  command -v strace >/dev/null || return 0
  echo
  echo "== system calls per entry (strace -c -f), $count entries =="
  local pairs=() log i
  for ((i = 0; i < ${#counted_runs[@]}; i += 2)); do
    log=$work/strace.$((i / 2)).txt
    # shellcheck disable=SC2086  # the command is split into its words on purpose
    strace -f -c -o "$log" ${counted_runs[i + 1]//@/$tree} >"$out"
    pairs+=("${counted_runs[i]}=$log")
  done
  $tables syscalls "$count" "${pairs[@]}"
}

bench_instructions() {
  command -v valgrind >/dev/null || return 0
  echo
  echo "== instructions per entry (callgrind), $small_entries-entry tree =="
  local small=$work/small empty=$work/empty small_count
  "$maketree" tree "$small" "$small_entries" 2 >/dev/null
  # A directory changed in the last two seconds is read twice with /s,
  # where a settled one is read once: count the usual, settled case.
  sleep 3
  small_count=$(find "$small" -mindepth 1 | wc -l)
  mkdir -p "$empty"
  local pairs=() logs command log i dir
  for ((i = 0; i < ${#counted_runs[@]}; i += 2)); do
    logs=()
    for dir in "$small" "$empty"; do
      command=${counted_runs[i + 1]//@/$dir}
      log=$work/callgrind.$((i / 2)).$(basename "$dir").log
      # shellcheck disable=SC2086
      valgrind --tool=callgrind --callgrind-out-file=/dev/null $command >"$out" 2>"$log"
      logs+=("$log")
    done
    pairs+=("${counted_runs[i]}=${logs[0]},${logs[1]}")
  done
  echo "  $small_count entries"
  $tables instructions "$small_count" floor "${pairs[@]}"
}

bench_memory() {
  [ -x /usr/bin/time ] || return 0
  echo
  echo "== peak memory (max RSS, KiB) for one directory, tarvex without /s =="
  printf '  %-10s %10s %10s %10s %10s\n' entries tarvex floor find bfs
  local flat size
  for size in "${flat_sizes[@]}"; do
    flat=$work/flat$size
    "$maketree" flat "$flat" "$size" >/dev/null
    printf '  %-10s %10s %10s %10s %10s\n' "$size" "$(peak_rss warm "$tarvex" "/o:$user" "$flat")" \
      "$(peak_rss warm "$floor" "$uid" "$flat")" "$(peak_rss warm find "$flat" -user "$user")" \
      "$(peak_rss warm bfs "$flat" -user "$user")"
    rm -rf "$flat"
  done
}

# Cold and warm side by side: tarvex with and without its read-ahead against
# the walkers that go furthest, fd with its threads.
# side_by_side LABEL DIR TITLE WARM_ROUNDS WARM_RUNS
side_by_side() {
  local label=$1 dir=$2 what=$3 warm_rounds=$4 warm_runs=$5
  local commands=(
    "tarvex /s" "$tarvex /o:$user /s $dir"
    "tarvex /s, no read-ahead" "$plain /o:$user /s $dir"
    "fd" "fdfind -HI --owner $user . $dir"
    "bfs -user" "bfs $dir -user $user"
    "find -user" "find $dir -user $user"
  )
  echo
  echo "== $what: cold (page cache dropped before every run, $cold_rounds rounds of 1 run)"
  echo "   and warm ($warm_rounds rounds of $warm_runs runs), output to a file =="
  echo "  cold:"
  time_commands "$label-cold" "$cold_rounds" 1 0 "$cold_prepare" "${commands[@]}"
  echo "  warm:"
  time_commands "$label-warm" "$warm_rounds" "$warm_runs" 1 "" "${commands[@]}"
  if [ -x /usr/bin/time ]; then
    printf '  peak memory, KiB:  %-26s %8s %8s\n' "" cold warm
    printf '  %-44s %8s %8s\n' "tarvex /s" "$(peak_rss cold "$tarvex" "/o:$user" /s "$dir")" \
      "$(peak_rss warm "$tarvex" "/o:$user" /s "$dir")"
    printf '  %-44s %8s %8s\n' "tarvex /s, no read-ahead" \
      "$(peak_rss cold "$plain" "/o:$user" /s "$dir")" "$(peak_rss warm "$plain" "/o:$user" /s "$dir")"
  fi
  if command -v strace >/dev/null; then
    echo "  threads started by a cold run of tarvex /s: $(threads_started cold "$tarvex" "/o:$user" /s "$dir")"
  fi
}

# $flat_directories directories of $flat_entries files each, in DIR.
make_flat_directories() {
  local name
  mkdir -p "$1"
  for name in $(seq "$flat_directories"); do
    "$maketree" flat "$1/$name" "$flat_entries" >/dev/null
  done
}

# A tree of $1 entries in $2: a generated tree stops growing at a few
# hundred thousand entries, depending on its seed, so as many of them as it
# takes, side by side.
make_big_tree() {
  local entries=$1 big=$2 made=0 part=0
  mkdir -p "$big"
  while [ "$made" -lt "$entries" ]; do
    part=$((part + 1))
    made=$((made + $("$maketree" tree "$big/part$part" $((entries - made)) \
      $((part + 2)) | awk '{print $2}')))
  done
}

# The read-ahead, cold and warm, on the 200,000-entry tree, on a larger one
# and on a few directories of flat_entries files each.
bench_readahead() {
  if ! drop_caches 2>/dev/null; then
    echo "  cold runs are not permitted here: /proc/sys/vm/drop_caches cannot be written"
    return 0
  fi
  side_by_side tree "$tree" "$count entries" "$rounds" "$runs"
  local big=$work/big
  if [ "$big_entries" -gt 0 ]; then
    echo
    echo "generating the larger tree ($big_entries entries)"
    make_big_tree "$big_entries" "$big"
    local big_count
    big_count=$(find "$big" -mindepth 1 | wc -l)
    # A warm run here takes seconds: fewer of them.
    side_by_side big "$big" \
      "$big_count entries in $(find "$big" -mindepth 1 -type d | wc -l) directories" 2 2
    rm -rf "$big"
  fi
  local flats=$work/flats
  make_flat_directories "$flats"
  side_by_side flats "$flats" "$flat_directories directories of $flat_entries entries" \
    "$rounds" "$runs"
  rm -rf "$flats"
}

# A run over one directory or one file starts no worker: it costs what the
# build without read-ahead costs.
# The waits of a run for the kernel to grow its table of descriptors while
# other threads run (expand_files, an RCU grace period), counted by perf's
# context switches; "-" where perf cannot record them here.
# table_waits COMMAND...
table_waits() {
  if perf record -q -e sched:sched_switch -g -o "$work/perf.data" "$@" >"$out" 2>/dev/null; then
    perf script -i "$work/perf.data" 2>/dev/null | grep -c expand_files || true
  else
    echo -
  fi
}

bench_descriptors() {
  # bash passes a descriptor of its own on to what it execs: 4095 makes the
  # table that tarvex starts with 4,096 entries, as under a shell or a
  # supervisor that holds many descriptors open.
  local small grown
  # shellcheck disable=SC2016 # $0 and $@ are bash's own, not this script's
  small=(bash -c 'exec "$0" "$@"' "$tarvex" "/o:$user" /s "$tree")
  # shellcheck disable=SC2016
  grown=(bash -c 'exec 4095</dev/null; exec "$0" "$@"' "$tarvex" "/o:$user" /s "$tree")
  echo
  echo "== the table of descriptors that tarvex starts with: small, and grown to 4,096 =="
  time_commands descriptors "$rounds" "$runs" 1 "" \
    "tarvex /s, small table" "bash -c 'exec \"\$0\" \"\$@\"' $tarvex /o:$user /s $tree" \
    "tarvex /s, grown table" \
    "bash -c 'exec 4095</dev/null; exec \"\$0\" \"\$@\"' $tarvex /o:$user /s $tree"
  echo "  waits for the table to grow in a run: $(table_waits "${small[@]}") started small," \
    "$(table_waits "${grown[@]}") started grown"
}

bench_startup() {
  local one=$work/one i
  mkdir -p "$one"
  for i in $(seq 20); do : >"$one/file$i"; done
  echo
  echo "== start-up: one directory of 20 files, and one file, warm =="
  time_commands startup "$rounds" $((runs * 10)) 1 "" \
    "tarvex /s, one directory" "$tarvex /o:$user /s $one" \
    "no read-ahead, one directory" "$plain /o:$user /s $one" \
    "tarvex, one file" "$tarvex /o:$user $one/file1" \
    "no read-ahead, one file" "$plain /o:$user $one/file1"
  if command -v strace >/dev/null; then
    echo "  threads started: $(threads_started cold "$tarvex" "/o:$user" /s "$one") over the" \
      "directory, $(threads_started cold "$tarvex" "/o:$user" "$one/file1") over the file"
  fi
}

bench_wine() {
  [ -x /usr/lib/wine/wine64 ] || return 0
  echo
  echo "== tarvex.exe under Wine, same tree, warm cache =="
  build_preset release-windows --target tarvex
  export WINEPREFIX=$work/wineprefix WINEDEBUG=-all
  # The first start of a prefix takes seconds; it is not part of any run.
  /usr/lib/wine/wine64 cmd /c exit 0 >/dev/null 2>&1
  local wintree="Z:${tree//\//\\}"
  # Under Wine every call goes through the Wine server: one round will do.
  time_commands wine 1 2 0 "" \
    "tarvex.exe /s" "timeout 900 /usr/lib/wine/wine64 $repo/build/release-windows/tarvex.exe /o:$user /s '$wintree'" \
    "tarvex /s" "$tarvex /o:$user /s $tree"
  /usr/lib/wine/wineserver -k 2>/dev/null || true
}

# A chain of 200,000 directories (the deepest tree there is, paths far past
# PATH_MAX): time and peak memory against find and bfs, which walk it too.
bench_deep() {
  local levels=200000 chain=$work/chain
  [ "$entries" -ge 200000 ] || levels=20000
  echo
  echo "== a chain of $levels directories, nothing matching: 1 round of 3 runs =="
  "$maketree" chain "$chain" "$levels" >/dev/null
  # A uid that no account has: every tool walks the whole chain.
  local none=3999999999
  time_commands deep 1 3 1 "" \
    "tarvex /s" "$tarvex /o:$none /s $chain" \
    "find -uid" "find $chain -uid $none" \
    "bfs -uid" "bfs $chain -uid $none"
  if [ -x /usr/bin/time ]; then
    printf '  peak memory, KiB: tarvex %s, find %s, bfs %s\n' \
      "$(peak_rss warm "$tarvex" "/o:$none" /s "$chain")" \
      "$(peak_rss warm find "$chain" -uid "$none")" \
      "$(peak_rss warm bfs "$chain" -uid "$none")"
  fi
  rm -rf "$chain"
}

# tarvex against the parallel limit (bench/parallel.c), warm on the tree of
# the other sections, and on the slow FUSE file system (bench/slowfs.c) over
# a tree of $small_entries entries; bench/parallel.sh has the commands.
bench_parallel() {
  bench/parallel.sh --tree "$tree" --runs $((rounds * runs)) \
    --fuse-entries "$small_entries" "$tarvex" "$repo/build/bench/bench"
}

# The status line's cost: standard error on a terminal against /dev/null,
# counted by callgrind (bench/status.sh).
bench_status() {
  echo
  echo "== the status line: standard error on a terminal against /dev/null =="
  bench/status.sh "$tarvex" "$plain" "$maketree" "$small_entries"
}

# The load of the machine beside a table's figures: its runs share the
# processors with whatever else runs.
load() { echo "  load averages (1, 5, 15 min): $(cut -d ' ' -f 1-3 /proc/loadavg)"; }

# The median of three peak resident sizes, KiB, of a warm run.
median_peak_rss() {
  local sizes=() i
  for i in 1 2 3; do sizes+=("$(peak_rss warm "$@")"); done
  printf '%s\n' "${sizes[@]}" | sort -n | sed -n 2p
}

# The goals on one tree: warm, tarvex within 2.5 times the parallel limit
# with one thread per CPU (at most 16) and 0.3 times fd, its processor time
# within 1.5 times the build without read-ahead's and its peak memory within
# 16 MiB of it; cold, within 1.1 times the limit with 64 threads. Then the
# threads each command started.
# tree_goals LABEL DIR TITLE WARM_ROUNDS WARM_RUNS WARMUP
tree_goals() {
  local label=$1 dir=$2 what=$3 warm_rounds=$4 warm_runs=$5 warmup=$6
  local limit=$repo/build/bench/bench/tvx_parallel json
  local fd="fd ($cpus threads)" wide="parallel limit, $threads threads"
  echo
  echo "== goals, $what: warm, $warm_rounds rounds of $warm_runs runs =="
  load
  time_commands "$label-goals-warm" "$warm_rounds" "$warm_runs" "$warmup" "" \
    "tarvex /s" "$tarvex /o:$user /s $dir" \
    "tarvex /s, no read-ahead" "$plain /o:$user /s $dir" \
    "$wide" "$limit $threads $uid $dir" \
    "parallel limit, 64 threads" "$limit 64 $uid $dir" \
    "$fd" "fdfind -HI --owner $user . $dir" \
    "bfs -user" "bfs $dir -user $user"
  load
  json=("$work/$label-goals-warm".*.json)
  $tables goal time "tarvex /s" "$wide" 2.5 "${json[@]}"
  $tables goal time "tarvex /s" "$fd" 0.3 "${json[@]}"
  $tables goal cpu "tarvex /s" "tarvex /s, no read-ahead" 1.5 "${json[@]}"
  local with without
  with=$(median_peak_rss "$tarvex" "/o:$user" /s "$dir")
  without=$(median_peak_rss "$plain" "/o:$user" /s "$dir")
  echo "  peak memory, warm, the median of 3 runs: $with KiB, without read-ahead $without KiB:" \
    "$(((with - without) / 1024)) MiB above, at most 16:" \
    "$([ $((with - without)) -le 16384 ] && echo met || echo not met)"
  if drop_caches 2>/dev/null; then
    echo "  cold, the page cache dropped before each run, $cold_rounds rounds of 1 run:"
    load
    time_commands "$label-goals-cold" "$cold_rounds" 1 0 "$cold_prepare" \
      "tarvex /s" "$tarvex /o:$user /s $dir" \
      "parallel limit, 64 threads" "$limit 64 $uid $dir" \
      "$wide" "$limit $threads $uid $dir" \
      "$fd" "fdfind -HI --owner $user . $dir"
    load
    $tables goal time "tarvex /s" "parallel limit, 64 threads" 1.1 "$work/$label-goals-cold".*.json
  else
    echo "  no cold runs: /proc/sys/vm/drop_caches cannot be written"
  fi
  if command -v strace >/dev/null; then
    echo "  threads, the first included: tarvex /s $(($(threads_started warm "$tarvex" \
      "/o:$user" /s "$dir") + 1)) warm, $(($(threads_started cold "$tarvex" "/o:$user" /s \
      "$dir") + 1)) cold; no read-ahead $(($(threads_started warm "$plain" "/o:$user" /s \
      "$dir") + 1)); fd $(($(threads_started warm fdfind -HI --owner "$user" . "$dir") + 1));" \
      "bfs $(($(threads_started warm bfs "$dir" -user "$user") + 1))"
  fi
}

# The calls of tarvex's walk thread, the run's first, in a warm run over DIR
# (strace -f), in all and a directory.
walk_thread_calls() {
  local dir=$1
  command -v strace >/dev/null || return 0
  strace -f -qq -o "$work/walk.strace" "$tarvex" "/o:$user" /s "$dir" >"$out"
  $tables walk "$(find "$dir" -type d | wc -l)" "$work/walk.strace"
}

# On one CPU (taskset -c 0): tarvex within 5 % of the build without
# read-ahead and 1.35 times the one-thread floor.
one_cpu_goals() {
  echo
  echo "== goals on one CPU (taskset -c 0), $count entries: $rounds rounds of $runs runs =="
  load
  time_commands one-cpu "$rounds" "$runs" 1 "" \
    "tarvex /s" "taskset -c 0 $tarvex /o:$user /s $tree" \
    "tarvex /s, no read-ahead" "taskset -c 0 $plain /o:$user /s $tree" \
    "floor" "taskset -c 0 $floor $uid $tree"
  load
  $tables goal time "tarvex /s" "tarvex /s, no read-ahead" 1.05 "$work"/one-cpu.*.json
  $tables goal time "tarvex /s" floor 1.35 "$work"/one-cpu.*.json
  if command -v strace >/dev/null; then
    echo "  threads tarvex started: $(threads_started warm taskset -c 0 "$tarvex" "/o:$user" /s \
      "$tree")"
  fi
}

# The speed goals of the Linux build, each table one set of interleaved
# rounds: the three trees of the read-ahead section, one CPU, the slow
# file system (bench/parallel.sh --goals) and the chain of directories
# (within 2.5 times bfs).
bench_goals() {
  local cpus threads
  cpus=$(nproc)
  threads=$((cpus < 16 ? cpus : 16))
  tree_goals tree "$tree" "$count entries" "$rounds" "$runs" 1
  walk_thread_calls "$tree"
  if [ "$big_entries" -gt 0 ]; then
    local big=$work/big
    echo
    echo "generating the larger tree ($big_entries entries)"
    make_big_tree "$big_entries" "$big"
    # A warm run here takes seconds, and the tree was just made: no warm-up.
    tree_goals big "$big" "$(find "$big" -mindepth 1 | wc -l) entries" "$rounds" 1 0
    rm -rf "$big"
  fi
  local flats=$work/flats
  make_flat_directories "$flats"
  tree_goals flats "$flats" "$flat_directories directories of $flat_entries files" \
    "$rounds" "$runs" 1
  walk_thread_calls "$flats"
  rm -rf "$flats"
  one_cpu_goals
  bench/parallel.sh --goals --skip warm --fuse-entries "$small_entries" --fuse-rounds "$rounds" \
    --fuse-runs 2 "$tarvex" "$repo/build/bench/bench"
  load
  bench_deep
  load
  $tables goal time "tarvex /s" "bfs -uid" 2.5 "$work"/deep.*.json
}

wanted() { [[ "$skip" != *",$1,"* && ( -z "$only" || "$only" == *",$1,"* ) ]]; }

# The table of contents: the sections in the order they run, each left out
# when --skip names it.
main() {
  parse_options "$@"
  set_up
  local section
  for section in warm owners buffer syscalls instructions memory deep readahead parallel status \
    startup descriptors wine goals; do
    if wanted "$section"; then
      "bench_$section"
    fi
  done
}

main "$@"
