#!/usr/bin/env python3
"""Turns the raw output of the tools that scripts/bench.sh runs into its
tables: hyperfine's JSON, strace -c summaries and callgrind's totals.

  tables.py times REFERENCE JSON...      medians pooled over rounds, and the
                                         ratio of REFERENCE to each command
  tables.py syscalls ENTRIES NAME=FILE...  calls and stat-like calls per entry
  tables.py instructions ENTRIES REFERENCE NAME=TREE_LOG,EMPTY_LOG...
                                         instructions per entry from callgrind
                                         logs of a run over the tree and of
                                         one over an empty directory, and each
                                         command's ratio to REFERENCE
  tables.py walk DIRECTORIES STRACE_LOG   the calls of a run's first thread,
                                         the walk's, in all and a directory,
                                         from strace -f -o, and the threads
                                         the run started
  tables.py goal time|cpu NAME OTHER BOUND JSON...
                                         NAME's median time (time) or mean
                                         user + system time (cpu) over
                                         OTHER's, against the bound
"""

import json
import re
import statistics
import sys

# The calls that read an inode's attributes, under every name the kernel
# and glibc give them.
STAT_LIKE = {"stat", "lstat", "fstat", "newfstatat", "fstatat64", "statx", "stat64",
             "lstat64", "fstat64"}


def pooled_times(paths):
    """Every run of every command, over all rounds, by command name, in the
    order of the first round: (order, elapsed times, (CPU time, runs) of
    each round)."""
    times = {}
    cpu = {}
    order = []
    for path in paths:
        with open(path) as f:
            for result in json.load(f)["results"]:
                name = result["command"]
                if name not in times:
                    times[name] = []
                    cpu[name] = []
                    order.append(name)
                times[name].extend(result["times"])
                # This hyperfine gives each command's mean user and system
                # time, not each run's: weighted by the round's runs.
                cpu[name].append((result["user"] + result["system"], len(result["times"])))
    return order, times, cpu


def mean_cpu(rounds):
    """The mean user + system time of (CPU time, runs) pairs, one a round."""
    return sum(t * n for t, n in rounds) / sum(n for _, n in rounds)


def times_table(reference, paths):
    order, times, cpu = pooled_times(paths)
    if reference not in times:
        sys.exit(f"tables.py: no command named {reference!r}")
    ref = statistics.median(times[reference])
    width = max(len(name) for name in order)
    print(f"  ratio: the median of {reference} over the command's median;"
          " CPU: mean user + system time")
    print(f"  {'command':<{width}}  {'median s':>9}  {'runs':>4}  {'ratio':>6}  {'CPU s':>7}")
    for name in order:
        median = statistics.median(times[name])
        print(f"  {name:<{width}}  {median:9.3f}  {len(times[name]):4d}  {ref / median:6.2f}  "
              f"{mean_cpu(cpu[name]):7.3f}")


def goal_line(kind, name, other, bound, paths):
    _, times, cpu = pooled_times(paths)
    for wanted in (name, other):
        if wanted not in times:
            sys.exit(f"tables.py: no command named {wanted!r}")
    if kind == "time":
        ratio = statistics.median(times[name]) / statistics.median(times[other])
        what = "median"
    else:
        ratio = mean_cpu(cpu[name]) / mean_cpu(cpu[other])
        what = "CPU"
    met = "met" if ratio <= bound else "not met"
    print(f"  goal: {what} of {name} / {other} = {ratio:.2f}, at most {bound:g}: {met}")


def strace_counts(path):
    """(all calls, stat-like calls) from an strace -c summary."""
    total = stat_like = 0
    with open(path) as f:
        for line in f:
            fields = line.split()
            # % time, seconds, usecs/call, calls, [errors,] syscall
            if len(fields) < 5 or not re.fullmatch(r"[\d.]+", fields[0]):
                continue
            calls, name = int(fields[3]), fields[-1]
            if name == "total":
                continue
            total += calls
            if name in STAT_LIKE:
                stat_like += calls
    return total, stat_like


def syscalls_table(entries, pairs):
    width = max(len(pair.split("=", 1)[0]) for pair in pairs)
    print(f"  {'command':<{width}}  {'syscalls':>9}  {'per entry':>9}  {'stat-like':>9}  "
          f"{'per entry':>9}")
    for pair in pairs:
        name, path = pair.split("=", 1)
        total, stat_like = strace_counts(path)
        print(f"  {name:<{width}}  {total:9d}  {total / entries:9.3f}  {stat_like:9d}  "
              f"{stat_like / entries:9.3f}")


# The walk's calls on directories, reported one by one.
WALK_CALLS = ("newfstatat", "fchdir", "openat", "close", "getdents64")


def walk_calls(directories, path):
    """The calls of the first thread of an strace -f -o log ("PID name(...")
    by name, and the threads started (clone and clone3 of any thread); a
    call strace saw in two parts is counted at its start."""
    calls = {}
    walk = None
    started = 0
    with open(path) as f:
        for line in f:
            match = re.match(r"(\d+)\s+([a-z_0-9]+)\(", line)
            if not match:
                continue
            pid, name = match.groups()
            walk = walk or pid
            if name in ("clone", "clone3"):
                started += 1
            if pid == walk:
                calls[name] = calls.get(name, 0) + 1
    print(f"  the walk's thread, {directories} directories; {started} threads started")
    print(f"  {'call':<12}  {'calls':>8}  {'a directory':>11}")
    for name in WALK_CALLS + ("all",):
        count = sum(calls.values()) if name == "all" else calls.get(name, 0)
        print(f"  {name:<12}  {count:8d}  {count / directories:11.2f}")


def collected(path):
    """The instruction count of a callgrind log ("Collected : N")."""
    with open(path) as f:
        for line in f:
            match = re.search(r"Collected : (\d+)", line)
            if match:
                return int(match.group(1))
    sys.exit(f"tables.py: no instruction count in {path}")


def instructions_table(entries, reference, pairs):
    rows = []
    for pair in pairs:
        name, logs = pair.split("=", 1)
        tree_log, empty_log = logs.split(",")
        tree, empty = collected(tree_log), collected(empty_log)
        rows.append((name, tree, tree / entries, (tree - empty) / entries))
    by_name = {row[0]: row for row in rows}
    if reference not in by_name:
        sys.exit(f"tables.py: no command named {reference!r}")
    _, _, ref_all, ref_walk = by_name[reference]
    width = max(len(row[0]) for row in rows)
    # "walk" leaves out what a run over an empty directory costs: start-up,
    # dynamic linking, the first user-database lookup.
    print(f"  {'command':<{width}}  {'instructions':>12}  {'per entry':>9}  {'x ' + reference:>9}  "
          f"{'walk/entry':>10}  {'x ' + reference:>9}")
    for name, tree, per_entry, walk in rows:
        print(f"  {name:<{width}}  {tree:12d}  {per_entry:9.0f}  {per_entry / ref_all:9.2f}  "
              f"{walk:10.0f}  {walk / ref_walk:9.2f}")


def main(argv):
    if len(argv) >= 3 and argv[1] == "times":
        times_table(argv[2], argv[3:])
    elif len(argv) >= 3 and argv[1] == "syscalls":
        syscalls_table(int(argv[2]), argv[3:])
    elif len(argv) >= 4 and argv[1] == "instructions":
        instructions_table(int(argv[2]), argv[3], argv[4:])
    elif len(argv) == 4 and argv[1] == "walk":
        walk_calls(int(argv[2]), argv[3])
    elif len(argv) >= 7 and argv[1] == "goal" and argv[2] in ("time", "cpu"):
        goal_line(argv[2], argv[3], argv[4], float(argv[5]), argv[6:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
