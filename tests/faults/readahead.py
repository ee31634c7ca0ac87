"""The read-ahead changes nothing that a run writes: the build with it and the
build without it (TVX_WITHOUT_READAHEAD names that one) give the same bytes
and the same exit code, over the trees of the other fault tests and over
trees that change at known points of the run. Only the offset in a
last-resort report may differ: it is where the code lies in each image.

The cache is warm here, so the read-ahead may stop after some 50 jobs;
until then its workers run beside the walk, over all of the smaller trees
and the start of the larger one. "cold_slices" drops the page cache (as
root, where the kernel allows it) before each build's run over a large
directory, which the workers then list in slices where its file system
indexes it by hash (ext4)."""

import glob
import os
import re
import resource
import time

import churn
import faultlib as fl
import listings
import names
import permissions

# The report's offset, the one part of a run that tells the builds apart.
OFFSET = re.compile(rb"(Exception \w+ in module [^\n]+ at )[0-9A-F]{8}\.")


def without_readahead():
    path = os.environ.get("TVX_WITHOUT_READAHEAD")
    if not path:
        raise fl.Skipped("TVX_WITHOUT_READAHEAD does not name the build without read-ahead")
    return fl.Tarvex(path)


def comparable(result):
    return (result.code, OFFSET.sub(rb"\1########.", result.out or b""),
            OFFSET.sub(rb"\1########.", result.err or b""))


def expect_same(with_it, without_it, what):
    fl.expect(comparable(with_it) == comparable(without_it),
              f"{what}: with read-ahead {with_it}; without {without_it}")


def limit_open_files():
    resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))


def build_world(root):
    """One tree with a part of every other fault test's: a wide tree, names
    of every byte, directories that cannot be entered or read, a symbolic
    link loop, a FIFO, and a chain deeper than 64 open files."""
    os.mkdir(os.path.join(root, "wide"))
    churn.churn_tree(os.path.join(root, "wide"))
    os.mkdir(os.path.join(root, "bytes"))
    for name in names.byte_names():
        with open(os.path.join(os.fsencode(root), b"bytes", name), "wb"):
            pass
    os.mkdir(os.path.join(root, "locked"))
    permissions.build(os.path.join(root, "locked"))
    fl.make_tree(root, ["links/", "links/inner/"])
    os.symlink("..", os.path.join(root, "links", "inner", "up"))
    os.mkfifo(os.path.join(root, "links", "fifo"))
    fl.make_chain(root, ["level"] * 100, "f")


# (what, arguments, limits for the run, run as an account that the locked
# directories keep out, so that the read-ahead cannot open them either)
RUNS = [
    ("every entry", ["/s"], None, False),
    ("every entry but the owner's", ["/s", "/o:~{owner}"], None, False),
    ("a mask", ["/s", "/o:{owner}", "f*"], None, False),
    ("one directory", ["/o:{owner}"], None, False),
    ("64 open files", ["/s", "/o:{owner}"], limit_open_files, False),
    ("locked directories", ["/s", "/o:~{owner}"], None, True),
]


def same_trees(tarvex):
    other = without_readahead()
    owner = fl.user_name(os.getuid())
    checks = fl.Cases()
    with fl.temp_tree() as root:
        build_world(root)
        # Settled, its directories' times let the walk take the stats that
        # the workers filed instead of making its own.
        fl.wait_until_settled()
        try:
            for what, args, preexec, unprivileged in RUNS:
                if preexec is limit_open_files and not fl.open_file_limit_testable():
                    continue  # fl.OPEN_FILE_LIMIT_UNDER_UBSAN
                with checks.case(what):
                    args = [arg.format(owner=owner) for arg in args] + [root]
                    runs = [t.run(*args, cwd=root, preexec_fn=preexec,
                                  prefix=fl.unprivileged_prefix(t, root) if unprivileged else ())
                            for t in (tarvex, other)]
                    expect_same(*runs, what)
        finally:
            # Open the locked directories again, so that the tree can go.
            for path, _ in permissions.TREE:
                if path.endswith("/"):
                    os.chmod(os.path.join(root, "locked", path), 0o755)
    checks.finish()


# Files enough for a directory of some 300 KiB on ext4: several slices.
LARGE_FILES = 12000
DROP_CACHES = "/proc/sys/vm/drop_caches"


def drop_caches():
    os.sync()
    with open(DROP_CACHES, "w") as control:
        control.write("3\n")


def cold_slices(tarvex):
    other = without_readahead()
    if not os.access(DROP_CACHES, os.W_OK):
        raise fl.Skipped(f"{DROP_CACHES} cannot be written here")
    owner = fl.user_name(os.getuid())
    with fl.temp_tree() as root:
        # The read-ahead lists the large directory beside the walk or ahead
        # of it, never after it: it starts once the walk enters one of its
        # parent's subdirectories.
        fl.make_tree(root, ["small/", "small/s"] +
                     [f"large/file-{i}" for i in range(LARGE_FILES)] +
                     [f"large/sub-{i}/" for i in range(16)] +
                     [f"large/sub-{i}/inner" for i in range(16)])
        runs = []
        for build in (tarvex, other):
            drop_caches()
            runs.append(build.run(f"/o:{owner}", "/s", root, cwd=root))
        fl.expect(runs[0].code == 0, "exit code", runs[0])
        expect_same(*runs, "a large directory, cold")


def same_under_churn(tarvex):
    """The changes of the churn test, made while each build is blocked at
    the same point of its output."""
    other = without_readahead()
    owner = fl.user_name(os.getuid())
    checks = fl.Cases()
    for name, world, change, limit, _, _ in churn.REMOVED:
        if limit and not fl.open_file_limit_testable():
            continue  # fl.OPEN_FILE_LIMIT_UNDER_UBSAN
        with checks.case(name):
            runs = []
            for build in (tarvex, other):
                with fl.temp_tree() as parent:
                    root, start = world(parent)
                    result = fl.blocked_run(build, [f"/o:{owner}", "/s", root], start,
                                            lambda: change(root, start),
                                            preexec_fn=churn.limit_open_files if limit else None)
                    # Each build ran in a tree of its own name.
                    result.out = result.out.replace(os.fsencode(parent), b"@")
                    result.err = result.err.replace(os.fsencode(parent), b"@")
                    runs.append(result)
            expect_same(*runs, name)
    checks.finish()


# One call that opens a directory, as strace -y writes it: its descriptor
# and that descriptor's path, its name, its flags, and what it gave (a new
# descriptor with its path, or -1).
OPEN_CALL = re.compile(r'(?:openat2?|open)\((?:(?:AT_FDCWD|\d+)(?:<([^>]*)>)?, )?"([^"]*)", '
                       r'\{?(?:flags=)?([A-Z0-9_|]+).*\) = (-?\d+)(?:<([^>]*)>)?')


def opened_directories(trace):
    """The paths of the directories that one thread's strace -y opened or
    tried to open."""
    paths = set()
    with open(trace, encoding="utf-8", errors="replace") as calls:
        for call in OPEN_CALL.finditer(calls.read()):
            at, name, flags, result, opened = call.groups()
            if "O_DIRECTORY" not in flags.split("|"):
                continue
            if result != "-1" and opened:
                paths.add(opened)
            else:
                paths.add(os.path.normpath(os.path.join(at or "/", name)))
    return paths


def traced_run(tarvex, args, cwd, traces):
    """Runs tarvex under strace -ff, and gives the directories that the walk
    (the thread that started the program) opened and those that the other
    threads opened."""
    prefix = os.path.join(traces, "trace")
    command = ["strace", "-ff", "-qq", "-y", "-e", "trace=execve,open,openat,openat2",
               "-o", prefix]
    env = fl.traced_environment()
    result = tarvex.run(*args, cwd=cwd, prefix=command, env=env)
    fl.expect(result.code == 0, "exit code", result)
    walk, workers = set(), set()
    for trace in glob.glob(prefix + ".*"):
        with open(trace, encoding="utf-8", errors="replace") as calls:
            started = calls.read().startswith("execve(")
        (walk if started else workers).update(opened_directories(trace))
        os.remove(trace)
    return walk, workers


# A tree where the walk passes much by: a tree beside the one it is given, a
# directory whose name begins with a dot, a symbolic link to a directory out
# of the tree, and below "sub" a directory named as a mask names it. Enough
# directories and files that the walk is still under way when the workers
# begin.
def opens_tree(root):
    fl.make_tree(root, ["beside/", "beside/inner/", "outside/", "outside/inner/", "P/.dot/",
                        "P/.dot/inner/", "P/sub/inner/", "P/sub/other/deep/"] +
                 [f"P/d{i}/e{j}/f{k}" for i in range(8) for j in range(4) for k in range(8)])
    os.symlink(os.path.join(root, "outside"), os.path.join(root, "P", "link"))


# (what, arguments, whether workers open directories, directories below the
# tree that no thread opens). The workers open only what the walk opens:
# without recursion nothing, nothing with a mask that names a directory,
# below which the walk enters only that one, and nothing of what /e leaves
# out, by name or by path.
OPENS = [
    ("without /s", ["P"], False, []),
    ("P and P/sub without /s", ["P", "P/sub"], False, []),
    ("/s", ["/s", "P"], True, []),
    ("/s, a mask that names a directory", ["/s", "P/inner"], False, []),
    ("/s, directories left out", ["/s", "/e:d1", "/e:*/P/d2/e3", "/e:other", "P"], True,
     ["P/d1", "P/d2/e3", "P/sub/other"]),
]


def below_any(path, directories):
    return any(path == d or path.startswith(d + os.sep) for d in directories)


def workers_open(tarvex):
    """What the read-ahead's workers open is a part of what the walk opens,
    which strace shows for every thread."""
    fl.require_strace()
    owner = fl.user_name(os.getuid())
    checks = fl.Cases()
    with fl.temp_tree() as root, fl.temp_tree() as traces:
        opens_tree(root)
        for what, args, workers_open, left_out in OPENS:
            with checks.case(what):
                walk, workers = traced_run(tarvex, [f"/o:{owner}", *args], root, traces)
                fl.expect(workers <= walk, f"workers opened {sorted(workers - walk)[:8]}, "
                          "which the walk did not")
                fl.expect(bool(workers) == workers_open,
                          f"workers opened {sorted(workers)[:8] or 'nothing'}")
                unread = [os.path.join(os.path.realpath(root), d) for d in left_out]
                read = sorted(p for p in walk | workers if below_any(p, unread))
                fl.expect(not read, f"opened {read[:8]}, which /e leaves out")
    checks.finish()


def same_where_times_prove_nothing(tarvex):
    """On a file system whose directory times prove nothing (the hook's
    TVX_HOOK_INEXACT), the workers' stats and listings are served without
    them, and a settled tree is listed as the walk alone lists it."""
    other = without_readahead()
    owner = fl.user_name(os.getuid())
    with fl.temp_tree() as root:
        opens_tree(root)
        for args in ([f"/o:{owner}", "/s", "P"], [f"/o:~{owner}", "/s", "/short", "P"]):
            runs = [listings.hooked(build, *args, cwd=root, inexact="1")
                    for build in (tarvex, other)]
            fl.expect(runs[0].code == 0, "exit code", runs[0])
            expect_same(*runs, " ".join(args))


def stuck_workers(tarvex):
    """Workers that never come back from reading a directory (the read
    hook's TVX_HOOK_STALL_WORKERS), as in a file system that does not
    answer, hold up neither the walk nor the end of the run."""
    other = without_readahead()
    owner = fl.user_name(os.getuid())
    with fl.temp_tree() as root:
        opens_tree(root)
        runs = [listings.hooked(build, f"/o:{owner}", "/s", "P", cwd=root, stall_workers="1")
                for build in (tarvex, other)]
        fl.expect(runs[0].code == 0, "exit code", runs[0])
        expect_same(*runs, "workers stuck")


# Lines of output far more than a pipe holds: the walk blocks in them.
BLOCKING_FILES = 3000
# A call of strace -ttt: the moment it was made, and the call.
TIMED_CALL = re.compile(r"^(\d+\.\d+) (.*)$", re.MULTILINE)


def first_opens_under(trace, top):
    """The moment that one thread's strace -ttt -y first opened or tried to
    open a directory at or below `top`, or None."""
    with open(trace, encoding="utf-8", errors="replace") as calls:
        for moment, call in TIMED_CALL.findall(calls.read()):
            opened = OPEN_CALL.search(call)
            if not opened or "O_DIRECTORY" not in opened.group(3).split("|"):
                continue
            at, name, _, result, path = opened.groups()
            if result == "-1" or not path:
                path = os.path.normpath(os.path.join(at or "/", name))
            if path == top or path.startswith(top + "/"):
                return float(moment)
    return None


def mounts_wait_for_the_walk(tarvex):
    """A worker enters no mount root before the walk has entered it itself:
    a file server that does not answer holds up tarvex only where the walk
    meets it, as it would find. The walk is held up writing the lines of a
    directory that it lists before the one with the mount, while the
    workers, a few directories ahead of it, find the mount root."""
    fl.require_strace()
    listings.enter_mount_namespace()
    owner = fl.user_name(os.getuid())
    with fl.temp_tree() as root, fl.temp_tree() as traces:
        fl.make_tree(root, ["one/", "two/"])
        # The walk goes into the subdirectories in the order of the listing.
        first, second = [name for name in os.listdir(root)]
        fl.make_tree(root, [f"{first}/file-{i:05}" for i in range(BLOCKING_FILES)] +
                     [f"{second}/mnt/"])
        mount_root = os.path.join(root, second, "mnt")
        with listings.tmpfs(mount_root):
            fl.make_tree(mount_root, ["inner/", "inner/deeper/", "f"])
            prefix = os.path.join(traces, "trace")
            command = ["strace", "-ff", "-qq", "-ttt", "-y",
                       "-e", "trace=execve,open,openat,openat2", "-o", prefix]
            # Held up writing, the walk leaves the workers time to go on.
            result = fl.blocked_run(tarvex, [f"/o:{owner}", "/s", root], root,
                                    lambda: time.sleep(0.5), prefix=command,
                                    env=fl.traced_environment())
            fl.expect(result.code == 0, "exit code", result)
            walk, workers = None, []
            for trace in glob.glob(prefix + ".*"):
                with open(trace, encoding="utf-8", errors="replace") as calls:
                    started = "execve(" in calls.readline()
                moment = first_opens_under(trace, mount_root)
                if started:
                    walk = moment
                elif moment is not None:
                    workers.append(moment)
            fl.expect(walk is not None, "the walk did not open the mount root")
            early = [moment for moment in workers if moment < walk]
            fl.expect(not early, f"{len(early)} workers opened the mount root, or what is below "
                      f"it, {walk - min(early or [walk]):.3f} s before the walk")


# A tree that the workers are still reading when the walk is well under way.
LIMITED_TREE = ([f"d{i}/f{j}" for i in range(60) for j in range(150)] +
                [f"d{i}/sub/g{j}" for i in range(60) for j in range(20)])
# The address-space limits tried, in KiB: from where the build without
# read-ahead is first seen to complete, a few steps up.
LIMIT_STEP_KIB = 1024
LIMIT_STEPS = 4


def limit_address_space(kib):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (kib * 1024, kib * 1024))
    return limit


def least_address_space(build, args, cwd):
    """The least address space, in steps of LIMIT_STEP_KIB, in which `build`
    completes a run; None when it needs more than 256 MiB. Below it the
    loader itself may fail, which is no run of tarvex's."""
    for kib in range(4 * LIMIT_STEP_KIB, 256 * 1024, LIMIT_STEP_KIB):
        probe = fl.runlib.run(build.command(args), timeout=fl.RUN_TIMEOUT, cwd=cwd,
                              preexec_fn=limit_address_space(kib))
        if probe.code == 0:
            return kib
    return None


def limited_memory(tarvex):
    """Where the address space is limited (ulimit -v), the workers take none
    of what the walk needs: wherever the build without read-ahead completes,
    the build with it gives the same bytes."""
    if os.environ.get("TVX_SANITIZED"):
        raise fl.Skipped("the sanitizers reserve more address space than any limit tried")
    other = without_readahead()
    owner = fl.user_name(os.getuid())
    checks = fl.Cases()
    with fl.temp_tree() as root:
        fl.make_tree(root, LIMITED_TREE)
        args = [f"/o:{owner}", "/s", root]
        least = least_address_space(other, args, root)
        fl.expect(least is not None, "the build without read-ahead completes in 256 MiB")
        for kib in range(least, least + LIMIT_STEPS * LIMIT_STEP_KIB, LIMIT_STEP_KIB):
            with checks.case(f"ulimit -v {kib}"):
                runs = [build.run(*args, cwd=root, preexec_fn=limit_address_space(kib))
                        for build in (tarvex, other)]
                expect_same(*runs, f"ulimit -v {kib}")
    checks.finish()


if __name__ == "__main__":
    fl.main({"same_trees": same_trees, "same_under_churn": same_under_churn,
             "cold_slices": cold_slices, "workers_open": workers_open,
             "stuck_workers": stuck_workers,
             "same_where_times_prove_nothing": same_where_times_prove_nothing,
             "limited_memory": limited_memory,
             "mounts_wait_for_the_walk": mounts_wait_for_the_walk})
