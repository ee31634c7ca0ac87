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

import os
import re
import resource

import churn
import faultlib as fl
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
    for name, change, _, _ in churn.REMOVED:
        with checks.case(name):
            runs = []
            for build in (tarvex, other):
                with fl.temp_tree() as parent:
                    root, start = churn.build_small_world(parent)
                    result = fl.blocked_run(build, [f"/o:{owner}", "/s", root], start,
                                            lambda: change(root, start))
                    # Each build ran in a tree of its own name.
                    result.out = result.out.replace(os.fsencode(parent), b"@")
                    runs.append(result)
            expect_same(*runs, name)
    checks.finish()


if __name__ == "__main__":
    fl.main({"same_trees": same_trees, "same_under_churn": same_under_churn,
             "cold_slices": cold_slices})
