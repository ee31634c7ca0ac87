"""Directories removed or renamed while a scan runs.

"removed" stops tarvex at a known point (blocked on a full pipe in the middle
of one directory), changes the tree, and lets it go on, so that every case has
one right answer. "relisted" does the same to the entries of the directory
above, between its listing for subdirectories and its listing for entries:
where directory times show the change, the entries are listed as they are
then, elsewhere as the first listing found them.
"churn" changes a large tree at random beside whole scans, where only the
kind of ending can be required.
"""

import ctypes
import os
import random
import resource
import shutil
import threading

import faultlib as fl
import listings

# The scan blocks in "big": its lines are far more than the pipe holds.
BIG_FILES = 3000


def build_small_world(parent):
    root = os.path.join(parent, "tree")
    start = os.path.join(parent, "start")
    fl.make_tree(parent, ["tree/", "tree/big/", "tree/small/", "tree/small/s", "start/"])
    fl.make_tree(os.path.join(root, "big"), [f"entry-{i:05}-{'y' * 30}" for i in range(BIG_FILES)])
    return root, start


def build_world_with_way(parent, chain):
    """A tree whose big directory lies below x, under `chain` levels of its
    own, beside y and a file of the tree's own: the walk goes on from x to
    what follows it."""
    root = os.path.join(parent, "tree")
    start = os.path.join(parent, "start")
    fl.make_tree(parent, ["tree/x/deep/", "tree/y/yy", "tree/f", "start/"])
    big = fl.make_chain(os.path.join(root, "x", "deep"), ["c"] * chain, "c-file")[-1] \
        if chain else os.path.join(root, "x", "deep")
    fl.make_tree(big, [f"entry-{i:05}-{'y' * 30}" for i in range(BIG_FILES)])
    return root, start


def move_out_and_remove(root, start):
    """What any owner of x can do to a walk below it, with two commands:
    mv x/deep elsewhere; rmdir x."""
    os.rename(os.path.join(root, "x", "deep"), os.path.join(os.path.dirname(root), "elsewhere"))
    os.rmdir(os.path.join(root, "x"))


def gone(directory):
    return fl.message(os.fsencode(os.path.join(directory, "")) + b": No such file or directory")


# (name, the tree, change made while tarvex is blocked in "big", limits for
# the run, exit code, what the lines before any report must be, compared
# with an undisturbed run). A directory that the walk cannot come back to
# has its message, and the walk goes on in the one above it; an ancestor
# renamed leaves the lines with the path the walk came by.
REMOVED = [
    ("scan directory renamed: the walk comes back to it", build_small_world,
     lambda root, start: os.rename(root, root + "-moved"), None, 0, {"whole"}),
    ("scan directory removed: its message, and the pattern ends", build_small_world,
     lambda root, start: shutil.rmtree(root), None, 0, {"prefix", "gone: the tree"}),
    ("start directory removed: the change back at the end fails", build_small_world,
     lambda root, start: os.rmdir(start), None, 1, {"whole"}),
    ("directory being scanned renamed", build_small_world,
     lambda root, start: os.rename(os.path.join(root, "big"), os.path.join(root, "big-moved")),
     None, 0, {"all of big"}),
    ("directory not yet scanned removed", build_small_world,
     lambda root, start: shutil.rmtree(os.path.join(root, "small")), None, 0,
     {"all of big", "nothing new but its message"}),
    ("ancestor moved out of and removed: the walk goes on past it",
     lambda parent: build_world_with_way(parent, 0), move_out_and_remove, None, 0,
     {"all but x", "gone: x"}),
    # The searches of x and of the tree have given their descriptors up:
    # the way back goes by "..", which leads out of the tree, and then by
    # the tree's path, checked to name the directory left.
    ("the same below 100 levels with 64 open files",
     lambda parent: build_world_with_way(parent, 100), move_out_and_remove, "limit", 0,
     {"all but x", "gone: x"}),
]


def limit_open_files():
    resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))


def removed(tarvex):
    owner = fl.user_name(os.getuid())
    checks = fl.Cases()
    for name, build, change, limit, code, relations in REMOVED:
        if limit and not fl.open_file_limit_testable():
            continue  # fl.OPEN_FILE_LIMIT_UNDER_UBSAN
        with checks.case(name), fl.temp_tree() as parent:
            root, start = build(parent)
            args = [f"/o:{owner}", "/s", root]
            preexec = limit_open_files if limit else None
            whole = tarvex.run(*args, cwd=start, preexec_fn=preexec).out
            result = fl.blocked_run(tarvex, args, start, lambda: change(root, start),
                                    preexec_fn=preexec)
            check_removed(result, code, relations, whole, root)
    checks.finish()


def check_removed(result, code, relations, whole, root):
    out = result.out
    if code == 1:
        fl.expect_report(result, "EInOutError", "File not found")
        out = fl.output_before_report(result)
    fl.expect(result.code == code, f"exit code, not {code}", result)
    got = fl.all_lines(result)
    messages = {line for line in got if line.startswith(fl.message(""))}
    if "whole" in relations:
        fl.expect(out == whole, "the lines differ from those of an undisturbed run")
    if "prefix" in relations:
        fl.expect(whole.startswith(out), f"not the start of an undisturbed run: {out[-200:]!r}")
    if "all of big" in relations:
        big = [line for line in fl.lines(whole) if b"/big/entry-" in line]
        missing = set(big) - set(got)
        fl.expect(not missing, f"{len(missing)} lines of the directory being scanned lost")
    if "nothing new but its message" in relations:
        extra = set(got) - set(fl.lines(whole))
        allowed = {fl.not_found(os.path.join(root, "small", ""))}
        fl.expect(extra <= allowed, f"lines no run should write: {sorted(extra)[:3]}")
    if "gone: the tree" in relations:
        fl.expect(messages == {gone(root)}, f"messages {sorted(messages)}", result)
    if "gone: x" in relations:
        fl.expect(messages == {gone(os.path.join(root, "x"))}, f"messages {sorted(messages)}",
                  result)
    if "all but x" in relations:
        # What was listed below x before it went, and all that follows it,
        # but neither x's own entry pass nor x in the tree's.
        x = os.fsencode(os.path.join(root, "x"))
        want = set(fl.lines(whole)) - {x + b"/", x + b"/deep/"}
        listed = set(got) - messages
        fl.expect(listed == want, f"lines {sorted(listed - want)[:3]} written, "
                  f"{sorted(want - listed)[:3]} missing", result)


# Relisted --------------------------------------------------------------------

def swap_parent(root):
    """Puts another directory, one that also holds a directory of the scan
    directory's name, in the place of the scan directory's parent."""
    world = os.path.dirname(root)
    os.rename(world, world + "-away")
    os.rename(world + "-other", world)


# (name, change made to the scan directory while tarvex is blocked in "big")
RELISTED = [
    ("entry added", lambda root: fl.make_tree(root, ["added"])),
    ("entry removed", lambda root: os.remove(os.path.join(root, "old"))),
    ("entry renamed", lambda root: os.rename(os.path.join(root, "old"), os.path.join(root, "new"))),
    ("file replaced by a directory", lambda root: (os.remove(os.path.join(root, "old")),
                                                   os.mkdir(os.path.join(root, "old")))),
]


# (the directory times the walk is shown, the getdents64 hook's settings, or
# None to run without it). Shown as FUSE's, times prove no listing current.
RELISTED_TIMES = [
    ("the file system's own", None),
    ("times that prove nothing", {"inexact": "1"}),
]


def relisted(tarvex):
    # Negated, so that every entry whose owner is read is listed.
    everyone = fl.EVERYONE
    checks = fl.Cases()
    with fl.temp_tree() as parent:
        _, exact = fl.file_system_of(parent)
        worlds = []
        for times, hook in RELISTED_TIMES:
            for name, change in RELISTED:
                world = os.path.join(parent, str(len(worlds)))
                os.mkdir(world)
                root, _ = build_small_world(world)
                fl.make_tree(root, ["old"])
                os.mkdir(world + "-other")
                fl.make_tree(world + "-other", ["tree/", "tree/big/", "tree/small/", "tree/other"])
                env = None if hook is None else listings.hook_env(**hook)
                worlds.append((f"{name}, {times}", change, root, env, exact and hook is None))
        fl.wait_until_settled()
        for name, change, root, env, shows_change in worlds:
            with checks.case(name):
                before = fl.own_entries(root)
                result = fl.blocked_run(tarvex, [everyone, "/s", root],
                                        os.path.dirname(root), lambda: change(root), env=env)
                fl.expect(result.code == 0, "exit code", result)
                got = {line for line in fl.lines(result.out)
                       if os.path.dirname(line.rstrip(b"/")) == os.fsencode(root)}
                # Each was true at some moment of the run: the entries as they
                # are now, or as the first listing found them, but for one
                # gone by the time its owner was read, unless a worker read
                # it before.
                want = fl.own_entries(root) if shows_change else before
                gone = {line for line in want if not os.path.lexists(line.rstrip(b"/"))}
                fl.expect(want - gone <= got <= want, f"lines {sorted(got - want)} written, "
                          f"{sorted(want - gone - got)} missing")
        with checks.case("another directory in its place"):
            # The path the walk came down by names another directory now: the
            # walk comes back to the one it left, by the descriptor it holds,
            # and lists the rest of it by the path it came by, nothing of the
            # other one.
            world = os.path.join(parent, "swapped")
            os.mkdir(world)
            root, _ = build_small_world(world)
            os.mkdir(world + "-other")
            fl.make_tree(world + "-other", ["tree/", "tree/big/", "tree/small/", "tree/other"])
            fl.wait_until_settled()
            result = fl.blocked_run(tarvex, [everyone, "/s", root], os.path.dirname(root),
                                    lambda: swap_parent(root))
            fl.expect(result.code == 0, "exit code", result)
            got = fl.all_lines(result)
            fl.expect(not any(line.endswith(b"/other") for line in got),
                      "an entry of the other directory listed", result)
            # Its own entries come after all that lies below it.
            fl.expect(os.fsencode(os.path.join(root, "big", "")) in got,
                      "the rest of the directory left not listed", result)
    checks.finish()


# Churn -----------------------------------------------------------------------

TOP, SUB, FILES = 100, 4, 49  # 100 * (1 + 4 * (1 + 49)) = 20,100 entries
RUNS = 8


def churn_tree(root):
    paths = []
    for top in range(TOP):
        paths.append(f"top{top:03}/")
        for sub in range(SUB):
            paths.append(f"top{top:03}/sub{sub}/")
            paths += [f"top{top:03}/sub{sub}/file{i:02}" for i in range(FILES)]
    fl.make_tree(root, paths)


def churn(root, stop):
    """Renames top directories away and back, and removes and rebuilds
    subtrees, until told to stop."""
    chance = random.Random(2024)
    while not stop.is_set():
        top = os.path.join(root, f"top{chance.randrange(TOP):03}")
        os.rename(top, top + "-away")
        # Away long enough that a scan inside it may try to come back.
        stop.wait(0.002)
        os.rename(top + "-away", top)
        sub = os.path.join(top, f"sub{chance.randrange(SUB)}")
        shutil.rmtree(sub)
        os.mkdir(sub)
        fl.make_tree(sub, [f"file{i:02}" for i in range(FILES)])


def check_churned(result):
    # A directory renamed away or removed below the walk is no reason to end
    # the run: never the report.
    fl.expect(result.code == 0, "exit code", result)
    fl.expect(fl.lines(result.out)[-1].endswith(b"%)"), "no summary at the end", result)


def beside(scan, change, runs):
    """Runs scan() `runs` times while change(stop) runs on another thread
    until stopped."""
    stop = threading.Event()
    failed = []

    def changer():
        try:
            change(stop)
        except OSError as error:
            failed.append(error)

    thread = threading.Thread(target=changer)
    thread.start()
    try:
        for _ in range(runs):
            scan()
    finally:
        stop.set()
        thread.join()
    fl.expect(not failed, f"the change itself failed: {failed}")


def churned(tarvex):
    owner = fl.user_name(os.getuid())
    with fl.temp_tree() as root:
        churn_tree(root)
        beside(lambda: check_churned(tarvex.run(f"/o:{owner}", "/s", "/v", cwd=root)),
               lambda stop: churn(root, stop), RUNS)
    print(f"churn: {RUNS} scans of {TOP * SUB * (FILES + 1) + TOP} entries")


# Swap loop -------------------------------------------------------------------

SWAP_SUBS, SWAP_FILES, SWAP_RUNS = 20, 50, 20
AT_FDCWD, RENAME_EXCHANGE = -100, 2


def exchange(first, second):
    """Gives two directories each other's names in one step, as
    renameat2(RENAME_EXCHANGE) does."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.renameat2(AT_FDCWD, os.fsencode(first), AT_FDCWD, os.fsencode(second),
                      RENAME_EXCHANGE) != 0:
        error = ctypes.get_errno()
        raise OSError(error, os.strerror(error), first)


def swap_loop(tarvex):
    """Two directories of the tree exchanged again and again while whole
    scans walk below them: every run ends normally, and every line names an
    entry of the tree by a path that it had."""
    with fl.temp_tree() as root:
        inside = [f"s{sub:02}/" for sub in range(SWAP_SUBS)]
        inside += [f"s{sub:02}/f{i:02}" for sub in range(SWAP_SUBS) for i in range(SWAP_FILES)]
        paths = [f"{side}/{path}" for side in ("a", "b") for path in inside] + ["a/", "b/", "t"]
        fl.make_tree(root, paths)
        a, b = os.path.join(root, "a"), os.path.join(root, "b")
        try:
            exchange(a, b)
        except OSError as error:
            raise fl.Skipped(f"no exchange of names here: {error}")
        possible = {os.fsencode(os.path.join(root, path)) for path in paths}
        allowed = {fl.not_found(os.path.join(root, path)) for path in paths if path.endswith("/")}

        def scan():
            result = tarvex.run(fl.EVERYONE, "/s", "/v", root, cwd=root)
            check_churned(result)
            listed = set(fl.lines(result.out)[:-1])
            fl.expect(listed <= possible, f"lines of no entry: {sorted(listed - possible)[:3]}",
                      result)
            messages = set(fl.lines(result.err or b""))
            fl.expect(messages <= allowed, f"messages {sorted(messages - allowed)[:3]}", result)

        def swap(stop):
            while not stop.is_set():
                exchange(a, b)

        beside(scan, swap, SWAP_RUNS)


if __name__ == "__main__":
    fl.main({"removed": removed, "relisted": relisted, "churn": churned,
             "swap_loop": swap_loop})
