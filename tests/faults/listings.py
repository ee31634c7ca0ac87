"""A directory between the walker's two listings of it and the moment it is
entered.

"one_read": a settled tree is read once: the entry pass goes over the
records that the subdirectory pass read, also where they took several
reads and where directory times prove nothing, which the bytes that a hook
on getdents64 counts show; only a listing larger than the reader keeps is
read twice. "link_swap": a directory that the subdirectory pass
found is replaced, as soon as its parent has been read, by a symbolic link
out of the tree or by another directory: it is not entered. A symbolic link
named in a pattern is still followed. "ancestor_swap" and
"deep_ancestor_swap": a directory on the way down is swapped for a link out
of the tree while the walk is below it: the walk comes back to the directory
it left, never through the link. "mount_over": a file system mounted in
the tree is walked into; one mounted over a directory while the walk is in
it, whose root has the listed directory's inode number, hides the
directory left, which the walk comes back to and lists, and nothing of the
one over it. It runs in a mount namespace of its
own and is skipped where that is not allowed, as are "bind_mounts" and
"one_file_system" (/x: a mount listed, not entered).
"""

import contextlib
import ctypes
import os
import resource
import subprocess

import faultlib as fl

# Negated, so that every entry whose owner is read is listed.
EVERYONE = fl.EVERYONE


def hook_env(**hook):
    """The environment that runs tarvex with the getdents64 hook
    (TVX_READ_HOOK) and its settings, given as TVX_HOOK_<name>=<value>."""
    library = os.environ.get("TVX_READ_HOOK")
    if not library:
        raise fl.Skipped("TVX_READ_HOOK does not name the hook library")
    env = dict(os.environ, LD_PRELOAD=library)
    env.update({f"TVX_HOOK_{name.upper()}": value for name, value in hook.items()})
    if os.environ.get("TVX_SANITIZED"):
        # The sanitizers' run-time must come first among the libraries
        # otherwise; the hook calls nothing it watches.
        env["ASAN_OPTIONS"] = "verify_asan_link_order=0:" + env.get("ASAN_OPTIONS", "")
    return env


def hooked(tarvex, *args, cwd, **hook):
    """Runs tarvex with the hook and its settings (hook_env)."""
    return tarvex.run(*args, cwd=cwd, env=hook_env(**hook))


def walk_lines(top):
    """Every line of a recursive scan of top that nothing disturbs."""
    lines = set()
    for directory, subdirectories, _ in os.walk(top):
        subdirectories[:] = [d for d in subdirectories if not d.startswith(".")]
        lines |= fl.own_entries(directory)
    return lines


# One read --------------------------------------------------------------------


def listing_bytes(directory):
    """What the reads of the whole of `directory` give: getdents64's records
    are 19 bytes, the name and its NUL, padded to 8 bytes."""
    names = [".", ".."] + os.listdir(directory)
    return sum((19 + len(os.fsencode(name)) + 1 + 7) // 8 * 8 for name in names)


# (name, whether the walk reads every listing itself, the hook's settings).
# The read-ahead's workers stuck, the walk reads every listing itself; with
# them, it goes over those they read instead. Where directory times prove
# nothing (the hook shows the file system as FUSE), the entry pass goes over
# the first listing all the same.
ONE_READ_RUNS = [
    ("the walk alone", True, {"stall_workers": "1"}),
    ("the walk alone, directory times that prove nothing", True,
     {"stall_workers": "1", "inexact": "1"}),
    ("with the read-ahead's workers", False, {}),
]


def one_read(tarvex):
    with fl.temp_tree() as root:
        fl.make_tree(root, ["top/", "top/a/", "top/a/deep/", "top/a/deep/x", "top/b/", "top/b/y",
                            "top/empty/", "top/z"])
        top = os.path.join(root, "top")
        # Several reads' worth of records, kept whole; and more than the
        # reader keeps (4 MiB of records), read twice.
        fl.make_tree(top, [f"large/{str(i).rjust(8, 'f')}" for i in range(20000)] +
                     [f"b/larger/{str(i).rjust(200, 'f')}" for i in range(20000)])
        larger = os.path.join(top, "b", "larger")
        once = sum(listing_bytes(directory) for directory, _, _ in os.walk(top))
        fl.wait_until_settled()
        expected = once + listing_bytes(larger)
        checks = fl.Cases()
        first = None
        for index, (name, alone, hook) in enumerate(ONE_READ_RUNS):
            with checks.case(name):
                log = os.path.join(root, f"reads-{index}")
                result = hooked(tarvex, EVERYONE, "/s", top, cwd=root, log=log, **hook)
                fl.expect(result.code == 0, "exit code", result)
                fl.expect(set(fl.all_lines(result)) == walk_lines(top), "the lines differ", result)
                first = first or result.out
                fl.expect(result.out == first, "not the bytes of the first run", result)
                with open(log) as reads:
                    read = sum(int(line) for line in reads)
                fl.expect(read == expected if alone else read <= expected,
                          f"read {read} bytes of records: each listing once is {once}, and "
                          f"{listing_bytes(larger)} more for the one too large to keep")
        checks.finish()


# Link swap -------------------------------------------------------------------


def build_swap_world(root):
    fl.make_tree(root, ["tree/", "tree/victim/", "tree/victim/inner", "tree/keep/",
                        "tree/keep/k", "tree/file", "outside/", "outside/secret",
                        "outside/sub/", "outside/sub/s", "other/", "other/o-entry"])
    tree = os.path.join(root, "tree")
    os.symlink(os.path.join(root, "outside"), os.path.join(root, "link"))
    return tree


# (name, the entry put in victim's place as its parent has been read)
SWAPS = [
    ("replaced by a symbolic link out of the tree", "link"),
    ("replaced by another directory", "other"),
]


def link_swap(tarvex):
    checks = fl.Cases()
    for name, swap_in in SWAPS:
        with checks.case(name), fl.temp_tree() as root:
            tree = build_swap_world(root)
            victim = os.path.join(tree, "victim")
            result = hooked(tarvex, EVERYONE, "/s", tree, cwd=root, swap=victim,
                            swap_in=os.path.join(root, swap_in))
            fl.expect(os.path.exists(victim + ".was"), "the hook did not swap the directory")
            fl.expect(result.code == 0, "exit code", result)
            got = fl.all_lines(result)
            want = {fl.not_found(victim + "/")} | walk_lines(os.path.join(tree, "keep"))
            want |= fl.own_entries(tree)
            fl.expect(set(got) == want, f"lines {sorted(set(got) - want)} written, "
                      f"{sorted(want - set(got))} missing", result)
    with checks.case("a symbolic link named in a pattern is followed"), \
            fl.temp_tree() as root:
        build_swap_world(root)
        result = tarvex.run(EVERYONE, "/s", "link", cwd=root)
        fl.expect(result.code == 0, "exit code", result)
        want = walk_lines(os.path.join(root, "outside"))
        fl.expect(set(fl.all_lines(result)) == want, "the link's directory is not walked", result)
    checks.finish()


def ancestor_swap(tarvex):
    """T/A swapped for a link out of the tree while the walk lists T/A/B:
    the walk comes back to the very directory it left, by the descriptor it
    holds of it, and lists the rest of it by the path it came by; nothing
    that the link leads to is listed, and the run ends normally."""
    with fl.temp_tree() as root:
        fl.make_tree(root, ["T/A/B/f", "T/A/g", "outside/x"])
        os.symlink(os.path.join(root, "outside"), os.path.join(root, "link"))
        tree = os.path.join(root, "T")
        a = os.path.join(tree, "A")
        result = hooked(tarvex, EVERYONE, "/s", tree, cwd=root, swap=a,
                        swap_in=os.path.join(root, "link"), swap_after=os.path.join(a, "B"))
        fl.expect(os.path.exists(a + ".was"), "the hook did not swap the directory")
        fl.expect(result.code == 0, "exit code", result)
        got = set(fl.all_lines(result))
        left = {os.fsencode(os.path.join(a, path)) for path in ("B/f", "B/", "g")}
        fl.expect(left <= got, f"not listed: {sorted(left - got)}", result)
        # T's own entries, as its listing found them or as they are now.
        want = left | {os.fsencode(a), os.fsencode(a) + b"/", os.fsencode(a) + b".was/"}
        fl.expect(got <= want, f"lines of no entry of the tree: {sorted(got - want)}", result)


def deep_ancestor_swap(tarvex):
    """The same swap while the walk is deeper than a path the system walks
    in one call: the walk comes back up by descriptors alone, every level is
    listed by the path it came by, and nothing of outside is."""
    levels = 25
    with fl.temp_tree() as root:
        fl.make_tree(root, ["T/A/", "outside/x"])
        os.symlink(os.path.join(root, "outside"), os.path.join(root, "link"))
        a = os.path.join(root, "T", "A")
        fl.make_chain(a, ["d" * 200] * levels, "f")
        at = os.open(a, os.O_RDONLY | os.O_DIRECTORY)
        try:
            for _ in range(levels):
                inner = os.open("d" * 200, os.O_RDONLY | os.O_DIRECTORY, dir_fd=at)
                os.close(at)
                at = inner
            deepest = os.fstat(at).st_ino
        finally:
            os.close(at)
        result = hooked(tarvex, EVERYONE, "/s", os.path.join(root, "T"), cwd=root, swap=a,
                        swap_in=os.path.join(root, "link"), swap_after=str(deepest))
        fl.expect(os.path.exists(a + ".was"), "the hook did not swap the directory")
        fl.expect(result.code == 0, "exit code", result)
        got = fl.lines(result.out)
        below = [line for line in got if line.startswith(os.fsencode(a) + b"/")]
        fl.expect(len(below) == 2 * levels, f"{len(below)} lines below T/A, not {2 * levels}",
                  result)
        fl.expect(not any(line.endswith(b"/x") for line in got), "outside listed", result)


# Mount over ------------------------------------------------------------------

CLONE_NEWNS = 0x00020000

# The scan blocks in "big": its lines are far more than the pipe holds.
BIG_FILES = 3000


def enter_mount_namespace():
    """Moves this process into a mount namespace of its own whose mounts
    reach no other; skips the group where that is not allowed."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0:
        reason = os.strerror(ctypes.get_errno())
        raise fl.Skipped(f"no mount namespace of our own here ({reason})")
    mount("--make-rprivate", "/")


def mount(*args):
    done = subprocess.run(["mount", *args], capture_output=True, text=True)
    if done.returncode != 0:
        raise fl.Skipped(f"mount {' '.join(args)} is not allowed here: {done.stderr.strip()}")


@contextlib.contextmanager
def tmpfs(path):
    mount("-t", "tmpfs", "tvx-fault", path)
    try:
        yield path
    finally:
        subprocess.run(["umount", "--lazy", "--recursive", path], check=False)


def mount_over(tarvex):
    enter_mount_namespace()
    with fl.temp_tree() as root, contextlib.ExitStack() as mounts:
        fl.make_tree(root, ["tree/", "tree/mnt/", "spare/"])
        tree = os.path.join(root, "tree")
        listed = mounts.enter_context(tmpfs(os.path.join(tree, "mnt")))
        spare = mounts.enter_context(tmpfs(os.path.join(root, "spare")))
        fl.make_tree(listed, ["big/", "a-only"])
        fl.make_tree(os.path.join(listed, "big"), [f"entry-{i:05}" for i in range(BIG_FILES)])
        fl.make_tree(spare, ["b-only"])
        if os.stat(listed).st_ino != os.stat(spare).st_ino:
            raise fl.Skipped("two tmpfs roots have different inode numbers here, so a "
                             "listing's inode alone tells them apart")
        fl.wait_until_settled()
        over = []

        def mount_spare_over_listed():
            mount("--bind", spare, listed)
            over.append(listed)

        try:
            result = fl.blocked_run(tarvex, [EVERYONE, "/s", tree], root, mount_spare_over_listed)
        finally:
            for path in over:
                subprocess.run(["umount", path], check=False)
        # The path the walk came down by names the directory mounted over it
        # now: the walk comes back to the one it left, by its descriptor, and
        # lists the rest of it, nothing of the other one.
        fl.expect(result.code == 0, "exit code", result)
        got = set(fl.all_lines(result))
        big = {os.fsencode(os.path.join(listed, "big", f"entry-{i:05}")) for i in range(BIG_FILES)}
        fl.expect(big <= got, "the directory mounted in the tree is not walked", result)
        left = {os.fsencode(os.path.join(listed, name)) for name in ("a-only", "big/")}
        fl.expect(left <= got, f"not listed: {sorted(left - got)}", result)
        other = os.fsencode(os.path.join(listed, "b-only"))
        fl.expect(other not in got, "listed from the directory mounted over it", result)


def bind_mounts(tarvex):
    """A bind mount from the same file system, and one of the tree into
    itself, are entered and listed as find lists them."""
    enter_mount_namespace()
    with fl.temp_tree() as root, contextlib.ExitStack() as mounts:
        fl.make_tree(root, ["src/s1", "src/deep/s2", "tree/mnt/", "tree/loop/", "tree/t"])
        tree = os.path.join(root, "tree")
        for source, target in (("src", "tree/mnt"), ("tree", "tree/loop")):
            mount("--bind", os.path.join(root, source), os.path.join(root, target))
            mounts.callback(subprocess.run, ["umount", "--lazy", os.path.join(root, target)],
                            check=False)
        result = tarvex.run(EVERYONE, "/s", tree, cwd=root)
        fl.expect(result.code == 0, "exit code", result)
        want = walk_lines(tree)
        fl.expect(os.fsencode(os.path.join(tree, "mnt", "deep", "s2")) in want, "no bind mount")
        got = set(fl.all_lines(result))
        fl.expect(got == want, f"lines {sorted(got - want)[:3]} written, "
                  f"{sorted(want - got)[:3]} missing", result)


def one_file_system(tarvex):
    """With /x a file system mounted in the tree is listed but not entered,
    and a bind mount from the tree's own is entered, as find -xdev does; a
    pattern inside the mount walks that file system."""
    enter_mount_namespace()
    with fl.temp_tree() as root, contextlib.ExitStack() as mounts:
        fl.make_tree(root, ["src/s1", "tree/t", "tree/sub/mnt/", "tree/bound/"])
        tree = os.path.join(root, "tree")
        mnt = mounts.enter_context(tmpfs(os.path.join(tree, "sub", "mnt")))
        fl.make_tree(mnt, ["m1", "inner/m2"])
        bound = os.path.join(tree, "bound")
        mount("--bind", os.path.join(root, "src"), bound)
        mounts.callback(subprocess.run, ["umount", "--lazy", bound], check=False)
        below_mount = {fl.entry_line(os.path.join(mnt, p)) for p in ("m1", "inner", "inner/m2")}
        checks = fl.Cases()
        for name, top, want in (("the tree", tree, walk_lines(tree) - below_mount),
                                ("the mount", mnt, walk_lines(mnt))):
            with checks.case(name):
                result = tarvex.run(EVERYONE, "/s", "/x", top, cwd=root)
                fl.expect(result.code == 0, "exit code", result)
                got = set(fl.all_lines(result))
                fl.expect(got == want, f"lines {sorted(got - want)[:3]} written, "
                          f"{sorted(want - got)[:3]} missing", result)
        checks.finish()


def without_proc(tarvex):
    """With /proc unmounted, a tree deeper than the open-file limit is still
    walked whole, and the usage screen still names the program's file."""
    enter_mount_namespace()
    if os.path.ismount("/proc"):
        mount("--make-rprivate", "/proc")
        done = subprocess.run(["umount", "--lazy", "/proc"], capture_output=True, text=True)
        if done.returncode != 0:
            raise fl.Skipped(f"/proc cannot be unmounted here: {done.stderr.strip()}")
    if os.environ.get("TVX_SANITIZED"):
        raise fl.Skipped("the sanitizers' run-time reads /proc")
    levels = 100
    with fl.temp_tree() as root:
        directories = fl.make_chain(root, ["level"] * levels, "f")
        owner = fl.user_name(os.getuid())
        result = tarvex.run(f"/o:{owner}", "/s", "/v", cwd=root,
                            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE,
                                                                  (20, 20)))
        fl.expect(result.code == 0, "exit code", result)
        summary = f"{2 * levels} files and directories scanned, {2 * levels} matches (100%)"
        fl.expect(fl.lines(result.out)[-1] == summary.encode(),
                  f"not every level of {len(directories)} walked", result)
        usage = tarvex.run("/?", cwd=root)
        name = os.path.basename(tarvex.path).encode()
        fl.expect(name in usage.out, "the usage screen lost the program's name", usage)


if __name__ == "__main__":
    fl.main({"one_read": one_read, "link_swap": link_swap, "mount_over": mount_over,
             "ancestor_swap": ancestor_swap, "deep_ancestor_swap": deep_ancestor_swap,
             "bind_mounts": bind_mounts,
             "one_file_system": one_file_system, "without_proc": without_proc})
