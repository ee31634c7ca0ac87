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
#                 warm,buffer,syscalls,instructions,memory,readahead,startup,wine
#   --check       only the checks of bench/check.sh, then stop
#
# Run as root for the whole picture: the generated tree then has several
# owners, and the read-ahead section can drop the page cache for its cold
# runs. Tools: apt-get install hyperfine bfs fd-find strace valgrind time.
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
warmup=1
skip=,
check_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) entries=20000; small_entries=20000; flat_sizes=(1000 10000 100000); rounds=2; runs=3
      big_entries=0; flat_entries=10000; cold_rounds=2 ;;
    --rounds) rounds=$2; shift ;;
    --runs) runs=$2; shift ;;
    --cold-rounds) cold_rounds=$2; shift ;;
    --big) big_entries=$2; shift ;;
    --skip) skip=",$2,"; shift ;;
    --check) check_only=1 ;;
    *) echo "usage: $0 [--quick] [--rounds N] [--runs N] [--cold-rounds N] [--big N]" \
      "[--skip LIST] [--check]" >&2; exit 2 ;;
  esac
  shift
done
wanted() { [[ "$skip" != *",$1,"* ]]; }

for tool in hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "bench.sh needs $tool" >&2; exit 2; }
done

build=build/bench
echo "building $build (Release)"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >"$build/build.log" 2>&1 ||
  { tail -n 30 "$build/build.log" >&2; exit 1; }
tarvex=$repo/$build/tarvex
# The same program without its read-ahead, for the side-by-side runs.
cmake --preset bench-noreadahead >/dev/null
cmake --build --preset bench-noreadahead -j "$(nproc)" >"$build/build-noreadahead.log" 2>&1 ||
  { tail -n 30 "$build/build-noreadahead.log" >&2; exit 1; }
plain=$repo/build/bench-noreadahead/tarvex
floor=$repo/$build/bench/tvx_floor
maketree=$repo/$build/bench/tvx_maketree
tables="python3 $repo/bench/tables.py"

if [ "$check_only" = 1 ]; then
  exec bench/check.sh "$tarvex" "$maketree"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tvx-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$work/out.txt

# The account whose entries the plain runs list: on a root run the owner of
# most of the tree; otherwise the caller, who owns all of it.
user=$(id -un)
uid=$(id -u)

echo "generating trees in $work"
"$maketree" tree "$work/tree" "$entries" 1 >/dev/null
tree=$work/tree
count=$(find "$tree" -mindepth 1 | wc -l)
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

# One hyperfine round over the given name/command pairs; $1 is the JSON file.
hyperfine_round() {
  local json=$1
  shift
  local args=()
  while [ $# -gt 0 ]; do
    args+=(-n "$1" "$2")
    shift 2
  done
  hyperfine -N --style none --warmup "$warmup" --runs "$runs" --output="$out" \
    "${hyperfine_extra[@]}" --export-json "$json" "${args[@]}" >>"$work/hyperfine.log" 2>&1 ||
    { tail -n 20 "$work/hyperfine.log" >&2; exit 1; }
}

# Runs `rounds` rounds and prints the pooled medians with the ratio of the
# first command to each. Each round starts one command further down the list,
# so that no command always runs first, or always after the same one.
time_commands() {
  local label=$1
  shift
  local pairs=("$@") files=()
  local count=$((${#pairs[@]} / 2))
  for round in $(seq "$rounds"); do
    local start=$(((round - 1) % count * 2))
    hyperfine_round "$work/$label.$round.json" "${pairs[@]:start}" "${pairs[@]:0:start}"
    files+=("$work/$label.$round.json")
  done
  $tables times "$1" "${files[@]}"
}

warm_commands=(
  "tarvex /s" "$tarvex /o:$user /s $tree"
  "tarvex /s, no read-ahead" "$plain /o:$user /s $tree"
  "tarvex /s ~" "$tarvex /o:~$user /s $tree"
  "tarvex /s /v" "$tarvex /o:$user /s /v $tree"
  "floor" "$floor $uid $tree"
  "ordered floor" "$floor -o $uid $tree"
  "find -user" "find $tree -user $user"
  "find ! -user" "find $tree ! -user $user"
  "bfs -user" "bfs $tree -user $user"
  "fd -j1" "fdfind -HI -j1 --owner $user . $tree"
  "fd" "fdfind -HI --owner $user . $tree"
)

if wanted warm; then
  echo
  echo "== warm cache, $count entries, output to a file: $rounds rounds of $runs runs =="
  hyperfine_extra=()
  time_commands warm "${warm_commands[@]}"
  echo "  and the negated run against find ! -user:"
  $tables times "tarvex /s ~" "$work"/warm.*.json | grep -E "^  (command|find ! -user)"
fi

if wanted buffer && [ "$entries" -ge 200000 ]; then
  # The same program with the 128-byte buffer for files too: what handing
  # the output over in 128-byte pieces costs on a listing of every entry.
  echo
  echo "== output buffer: 128 bytes against 64 KiB, $count matches to a file =="
  variant=$work/src128
  mkdir -p "$variant"
  cp -r app platform rtl win32 cmake CMakeLists.txt "$variant"/
  sed -i 's/kStdOutFileBufferSize = 64 \* 1024;/kStdOutFileBufferSize = 128;/' "$variant/rtl/StdOut.h"
  grep -q 'kStdOutFileBufferSize = 128;' "$variant/rtl/StdOut.h" ||
    { echo "bench.sh: cannot make the 128-byte variant" >&2; exit 1; }
  cmake -S "$variant" -B "$variant/build" -DCMAKE_BUILD_TYPE=Release -DTVX_TESTS=OFF \
    >"$work/variant-build.log" 2>&1
  cmake --build "$variant/build" -j "$(nproc)" --target tarvex >>"$work/variant-build.log" 2>&1 ||
    { tail -n 30 "$work/variant-build.log" >&2; exit 1; }
  hyperfine_extra=()
  time_commands buffer \
    "64 KiB" "$tarvex /o:~nobody-$uid /s $tree" \
    "128 bytes" "$variant/build/tarvex /o:~nobody-$uid /s $tree"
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

if wanted syscalls && command -v strace >/dev/null; then
  echo
  echo "== system calls per entry (strace -c -f), $count entries =="
  pairs=()
  for ((i = 0; i < ${#counted_runs[@]}; i += 2)); do
    log=$work/strace.$((i / 2)).txt
    # shellcheck disable=SC2086  # the command is split into its words on purpose
    strace -f -c -o "$log" ${counted_runs[i + 1]//@/$tree} >"$out"
    pairs+=("${counted_runs[i]}=$log")
  done
  $tables syscalls "$count" "${pairs[@]}"
fi

if wanted instructions && command -v valgrind >/dev/null; then
  echo
  echo "== instructions per entry (callgrind), $small_entries-entry tree =="
  small=$work/small
  "$maketree" tree "$small" "$small_entries" 2 >/dev/null
  # A directory changed in the last two seconds is read twice with /s,
  # where a settled one is read once: count the usual, settled case.
  sleep 3
  small_count=$(find "$small" -mindepth 1 | wc -l)
  empty=$work/empty
  mkdir -p "$empty"
  pairs=()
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
fi

if wanted memory && [ -x /usr/bin/time ]; then
  echo
  echo "== peak memory (max RSS, KiB) for one directory, tarvex without /s =="
  rss() { /usr/bin/time -f %M -o "$work/rss" "$@" >"$out" && cat "$work/rss"; }
  printf '  %-10s %10s %10s %10s %10s\n' entries tarvex floor find bfs
  for size in "${flat_sizes[@]}"; do
    flat=$work/flat$size
    "$maketree" flat "$flat" "$size" >/dev/null
    printf '  %-10s %10s %10s %10s %10s\n' "$size" "$(rss "$tarvex" "/o:$user" "$flat")" \
      "$(rss "$floor" "$uid" "$flat")" "$(rss find "$flat" -user "$user")" \
      "$(rss bfs "$flat" -user "$user")"
    rm -rf "$flat"
  done
fi

# Cold and warm side by side, on the 200,000-entry tree, on a larger one and
# on a few directories of flat_entries files each: tarvex with and without
# its read-ahead against the walkers that go furthest, fd with its threads.
readahead_commands() {
  local dir=$1
  cold_commands=(
    "tarvex /s" "$tarvex /o:$user /s $dir"
    "tarvex /s, no read-ahead" "$plain /o:$user /s $dir"
    "fd" "fdfind -HI --owner $user . $dir"
    "bfs -user" "bfs $dir -user $user"
    "find -user" "find $dir -user $user"
  )
}

# Peak resident size in KiB of one run, the cache dropped before it or not.
peak_rss() {
  local cold=$1
  shift
  [ "$cold" = cold ] && drop_caches
  /usr/bin/time -f %M -o "$work/rss" "$@" >"$out" && cat "$work/rss"
}

drop_caches() { sync && echo 3 >/proc/sys/vm/drop_caches; }

# The workers a cold run starts: the threads it makes.
workers() {
  drop_caches
  strace -f -qq -e trace=clone,clone3 -o "$work/clones" "$@" >"$out"
  grep -c -E 'clone3?\(' "$work/clones" || true
}

# side_by_side LABEL DIR TITLE [WARM_ROUNDS WARM_RUNS]
side_by_side() {
  local label=$1 dir=$2 what=$3 warm_rounds=${4:-$rounds} warm_runs=${5:-$runs}
  readahead_commands "$dir"
  echo
  echo "== $what: cold (page cache dropped before every run, $cold_rounds rounds of 1 run)"
  echo "   and warm ($warm_rounds rounds of $warm_runs runs), output to a file =="
  hyperfine_extra=(--prepare "sh -c 'sync; echo 3 > /proc/sys/vm/drop_caches'")
  echo "  cold:"
  rounds=$cold_rounds runs=1 warmup=0 time_commands "$label-cold" "${cold_commands[@]}"
  hyperfine_extra=()
  echo "  warm:"
  rounds=$warm_rounds runs=$warm_runs time_commands "$label-warm" "${cold_commands[@]}"
  if [ -x /usr/bin/time ]; then
    printf '  peak memory, KiB:  %-26s %8s %8s\n' "" cold warm
    printf '  %-44s %8s %8s\n' "tarvex /s" "$(peak_rss cold "$tarvex" "/o:$user" /s "$dir")" \
      "$(peak_rss warm "$tarvex" "/o:$user" /s "$dir")"
    printf '  %-44s %8s %8s\n' "tarvex /s, no read-ahead" \
      "$(peak_rss cold "$plain" "/o:$user" /s "$dir")" "$(peak_rss warm "$plain" "/o:$user" /s "$dir")"
  fi
  if command -v strace >/dev/null; then
    echo "  threads started by a cold run of tarvex /s: $(workers "$tarvex" "/o:$user" /s "$dir")"
  fi
}

if wanted readahead; then
  if drop_caches 2>/dev/null; then
    side_by_side tree "$tree" "$count entries"
    big=$work/big
    if [ "$big_entries" -gt 0 ]; then
      echo
      echo "generating the larger tree ($big_entries entries)"
      # A generated tree stops growing at a few hundred thousand entries,
      # depending on its seed: as many of them as it takes, side by side.
      mkdir -p "$big"
      made=0 part=0
      while [ "$made" -lt "$big_entries" ]; do
        part=$((part + 1))
        made=$((made + $("$maketree" tree "$big/part$part" $((big_entries - made)) \
          $((part + 2)) | awk '{print $2}')))
      done
      big_count=$(find "$big" -mindepth 1 | wc -l)
      # A warm run here takes seconds: fewer of them.
      side_by_side big "$big" \
        "$big_count entries in $(find "$big" -mindepth 1 -type d | wc -l) directories" 2 2
      rm -rf "$big"
    fi
    flats=$work/flats
    mkdir -p "$flats"
    for name in $(seq "$flat_directories"); do
      "$maketree" flat "$flats/$name" "$flat_entries" >/dev/null
    done
    side_by_side flats "$flats" "$flat_directories directories of $flat_entries entries"
    rm -rf "$flats"
  else
    echo "  cold runs are not permitted here: /proc/sys/vm/drop_caches cannot be written"
  fi
fi

if wanted startup; then
  # A run over one directory or one file starts no worker: it costs what the
  # build without read-ahead costs.
  one=$work/one
  mkdir -p "$one"
  for i in $(seq 20); do : >"$one/file$i"; done
  echo
  echo "== start-up: one directory of 20 files, and one file, warm =="
  hyperfine_extra=()
  runs=$((runs * 10)) time_commands startup \
    "tarvex /s, one directory" "$tarvex /o:$user /s $one" \
    "no read-ahead, one directory" "$plain /o:$user /s $one" \
    "tarvex, one file" "$tarvex /o:$user $one/file1" \
    "no read-ahead, one file" "$plain /o:$user $one/file1"
  if command -v strace >/dev/null; then
    echo "  threads started: $(workers "$tarvex" "/o:$user" /s "$one") over the directory," \
      "$(workers "$tarvex" "/o:$user" "$one/file1") over the file"
  fi
fi

if wanted wine && [ -x /usr/lib/wine/wine64 ]; then
  echo
  echo "== tarvex.exe under Wine, same tree, warm cache =="
  winbuild=build/release-windows
  cmake --preset release-windows >"$work/wine-build.log" 2>&1
  cmake --build --preset release-windows -j "$(nproc)" --target tarvex >>"$work/wine-build.log" 2>&1 ||
    { tail -n 30 "$work/wine-build.log" >&2; exit 1; }
  export WINEPREFIX=$work/wineprefix WINEDEBUG=-all
  # The first start of a prefix takes seconds; it is not part of any run.
  /usr/lib/wine/wine64 cmd /c exit 0 >/dev/null 2>&1
  wintree="Z:${tree//\//\\}"
  hyperfine_extra=()
  # Under Wine every call goes through the Wine server: one round will do.
  rounds=1 runs=2 warmup=0 time_commands wine \
    "tarvex.exe /s" "timeout 900 /usr/lib/wine/wine64 $repo/$winbuild/tarvex.exe /o:$user /s '$wintree'" \
    "tarvex /s" "$tarvex /o:$user /s $tree"
  /usr/lib/wine/wineserver -k 2>/dev/null || true
fi
