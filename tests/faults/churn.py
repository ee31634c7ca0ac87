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

import os
import random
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


# (name, change made while tarvex is blocked in "big", exit code, what the
# lines before any report must be, compared with an undisturbed run)
REMOVED = [
    ("scan directory renamed: the change back to it fails",
     lambda root, start: os.rename(root, root + "-moved"), 1, {"prefix", "all of big"}),
    ("scan directory removed: the change back to it fails",
     lambda root, start: shutil.rmtree(root), 1, {"prefix"}),
    ("start directory removed: the change back at the end fails",
     lambda root, start: os.rmdir(start), 1, {"whole"}),
    ("directory being scanned renamed",
     lambda root, start: os.rename(os.path.join(root, "big"), os.path.join(root, "big-moved")),
     0, {"all of big"}),
    ("directory not yet scanned removed",
     lambda root, start: shutil.rmtree(os.path.join(root, "small")), 0,
     {"all of big", "nothing new but its message"}),
]


def removed(tarvex):
    owner = fl.user_name(os.getuid())
    checks = fl.Cases()
    for name, change, code, relations in REMOVED:
        with checks.case(name), fl.temp_tree() as parent:
            root, start = build_small_world(parent)
            args = [f"/o:{owner}", "/s", root]
            whole = tarvex.run(*args, cwd=start).out
            result = fl.blocked_run(tarvex, args, start, lambda: change(root, start))
            check_removed(result, code, relations, whole, root)
    checks.finish()


def check_removed(result, code, relations, whole, root):
    out = result.out
    if code == 1:
        fl.expect_report(result, "EInOutError", "File not found")
        out = fl.output_before_report(result)
    fl.expect(result.code == code, f"exit code, not {code}", result)
    got = fl.all_lines(result)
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
    # Negated, so that an entry whose owner cannot be read, one that is gone,
    # would be listed too.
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
                # are now, or as the first listing found them.
                want = fl.own_entries(root) if shows_change else before
                fl.expect(got == want, f"lines {sorted(got - want)} written, {sorted(want - got)} "
                          "missing")
        with checks.case("another directory in its place"):
            # The path the walk came down by names another directory now: it
            # cannot come back, and lists nothing of the other one.
            world = os.path.join(parent, "swapped")
            os.mkdir(world)
            root, _ = build_small_world(world)
            os.mkdir(world + "-other")
            fl.make_tree(world + "-other", ["tree/", "tree/big/", "tree/small/", "tree/other"])
            fl.wait_until_settled()
            result = fl.blocked_run(tarvex, [everyone, "/s", root], os.path.dirname(root),
                                    lambda: swap_parent(root))
            fl.expect_report(result, "EInOutError", "File not found")
            fl.expect(result.code == 1, "exit code", result)
            fl.expect(not any(line.endswith(b"/other") for line in fl.all_lines(result)),
                      "an entry of the other directory listed", result)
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
    if result.code == 1:
        fl.expect_report(result, "EInOutError")
        fl.lines(fl.text_before_report(result))
        return "report"
    fl.expect(result.code == 0, "exit code neither 0 nor 1", result)
    fl.expect(fl.lines(result.out)[-1].endswith(b"%)"), "no summary at the end", result)
    return "normal end"


def churned(tarvex):
    owner = fl.user_name(os.getuid())
    outcomes = {"report": 0, "normal end": 0}
    with fl.temp_tree() as root:
        churn_tree(root)
        stop = threading.Event()
        failed = []

        def churner():
            try:
                churn(root, stop)
            except OSError as error:
                failed.append(error)

        thread = threading.Thread(target=churner)
        thread.start()
        try:
            for _ in range(RUNS):
                result = tarvex.run(f"/o:{owner}", "/s", "/v", cwd=root)
                outcomes[check_churned(result)] += 1
        finally:
            stop.set()
            thread.join()
        fl.expect(not failed, f"the churn itself failed: {failed}")
    print(f"churn: {RUNS} scans of {TOP * SUB * (FILES + 1) + TOP} entries: {outcomes}")


if __name__ == "__main__":
    fl.main({"removed": removed, "relisted": relisted, "churn": churned})
