#!/usr/bin/env python3
"""Which source files a change of directory of the walk runs through: reads
the trace that bench/StepTrace.c wrote of a tarvex built with
-finstrument-functions, names each function and the file it is defined in
(addr2line), and prints, for each kind of step (down into a directory that a
worker handed whole, down by name, back up, by path), the number of steps,
the calls and the files of the median one: its source files first, then the
headers whose inline functions it ran.

    bench/stepfiles.py TARVEX TRACE SOURCE_ROOT
"""
import collections
import os
import subprocess
import sys


def named_offsets(executable, offsets):
    lines = subprocess.run(["addr2line", "-f", "-C", "-e", executable] + [hex(o) for o in offsets],
                           capture_output=True, text=True, check=True).stdout.splitlines()

    def name(line):
        return line.replace("(anonymous namespace)::", "").split("(")[0]
    return {o: (name(lines[2 * i]), lines[2 * i + 1].rsplit(":", 1)[0])
            for i, o in enumerate(offsets)}


def kind_of(names):
    def ran(part):
        return any(part in name for name in names)
    if ran("ComeBack"):
        return "back up"
    if ran("EnterServed") and not ran("OpenFound"):
        return "down, handed whole"
    if ran("EnterFound"):
        return "down, by name"
    return "by path"


def steps_of(events, where):
    """Each call of SetCurrentDirectoryA: the files in the order its calls
    ran through them, its calls, and the names of its functions."""
    step, depth = None, 0
    for kind, offset in events:
        name, path = where[offset]
        if kind == ">":
            if step is None and name == "SetCurrentDirectoryA":
                step, depth = {"files": [], "calls": 0, "names": set()}, 0
            if step is None:
                continue
            depth += 1
            step["calls"] += 1
            step["names"].add(name)
            if not step["files"] or step["files"][-1] != path:
                step["files"].append(path)
        elif step is not None:
            depth -= 1
            if depth == 0:
                yield step
                step = None


def main():
    executable, trace, root = sys.argv[1:4]
    with open(trace) as f:
        events = [(kind, int(offset, 16)) for kind, offset in (line.split() for line in f)]
    where = named_offsets(executable, sorted({offset for _, offset in events}))
    where = {o: (name, os.path.relpath(path, root)) for o, (name, path) in where.items()}
    by_kind = collections.defaultdict(list)
    for step in steps_of(events, where):
        by_kind[kind_of(step["names"])].append(step)
    for kind, steps in sorted(by_kind.items()):
        steps.sort(key=lambda s: (len(set(s["files"])), s["calls"]))
        median = steps[len(steps) // 2]
        files = list(dict.fromkeys(median["files"]))
        sources = [f for f in files if not f.endswith(".h")]
        headers = [f for f in files if f.endswith(".h")]
        print(f"{kind}: {len(steps)} steps; the median one: {len(sources)} source files, "
              f"{len(headers)} headers, {median['calls']} calls, "
              f"{len(median['files']) - 1} changes of file")
        print("    " + " ".join(sources))
        print("    headers: " + " ".join(headers))


if __name__ == "__main__":
    main()
