#!/usr/bin/env bash
# Checks of the directory search under pressure, run from outside on real
# trees: every run must list exactly the entries that find lists.
#
#   bench/check.sh TARVEX MAKETREE
#
# - A tree deeper than the limit of open files (200 levels under
#   ulimit -n 64, 1,100 levels under ulimit -n 1024): every level keeps its
#   search open, so the deep part is reached only if searches give their
#   descriptors up and take them back.
# - The same run on the benchmark tree with a low limit against one with a
#   generous one: a search that was suspended and resumed must deliver what
#   an undisturbed one delivers, in the same order.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 TARVEX MAKETREE" >&2
  exit 2
fi
tarvex=$1
maketree=$2
user=$(id -un)
work=$(mktemp -d "${TMPDIR:-/tmp}/tvx-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The entries under $1 as tarvex writes them with /s: absolute paths, a
# slash after each directory, sorted.
expected_listing() {
  find "$1" -mindepth 1 \( -type d -printf '%p/\n' \) -o -printf '%p\n' | LC_ALL=C sort
}

actual_listing() { tr -d '\r' | LC_ALL=C sort; }

# A chain of $2 directories named d below $1, each holding a file f.
make_chain() {
  local dir=$1 levels=$2
  (
    cd "$dir"
    for _ in $(seq "$levels"); do
      mkdir d
      : >d/f
      cd d
    done
  )
}

deep_tree() {
  local levels=$1 limit=$2
  local root=$work/deep$levels
  mkdir "$root"
  make_chain "$root" "$levels"
  local got
  got=$( (ulimit -n "$limit" && "$tarvex" "/o:$user" /s "$root") | actual_listing)
  if [ "$got" != "$(expected_listing "$root")" ]; then
    fail "$levels levels under ulimit -n $limit: $(echo "$got" | wc -l) lines," \
      "$(expected_listing "$root" | wc -l) expected"
  else
    echo "ok: $levels levels under ulimit -n $limit, $(echo "$got" | wc -l) entries listed"
  fi
  rm -rf "$root"
}

deep_tree 200 64
deep_tree 1100 1024

# The order of the output comes from the order of the searches; a resumed
# search that skipped or repeated a record would change it.
"$maketree" tree "$work/tree" 20000 3 >/dev/null
make_chain "$work/tree" 150
"$tarvex" "/o:$user" /s /v "$work/tree" >"$work/free.txt"
(ulimit -n 32 && "$tarvex" "/o:$user" /s /v "$work/tree") >"$work/tight.txt"
if cmp -s "$work/free.txt" "$work/tight.txt"; then
  echo "ok: the same bytes under ulimit -n 32 as without a limit ($(wc -l <"$work/free.txt") lines)"
else
  fail "the output under ulimit -n 32 differs from the output without a limit"
fi

[ "$failures" -eq 0 ] || exit 1
