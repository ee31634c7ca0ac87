"""Directories that cannot be entered or read, at every level of a walk, and
entries that cannot be read or whose owner has no name."""

import errno
import os
import pwd

import faultlib as fl

# The tree, with the mode each entry gets once it is built. A directory
# without "x" cannot be entered, one without "r" cannot be listed; a file's
# own mode hides nothing that the owner lookup needs.
TREE = [
    ("open/", 0o755),
    ("open/f", 0o644),
    ("open/inner/", 0o755),
    ("open/inner/g", 0o000),
    ("open/inner/locked3/", 0o000),
    ("open/inner/locked3/h", 0o644),
    ("open/locked2/", 0o000),
    ("open/locked2/x", 0o644),
    ("locked1/", 0o000),
    ("locked1/y", 0o644),
    ("noread/", 0o311),
    ("noread/known", 0o644),
    ("noenter/", 0o644),
    ("noenter/z", 0o644),
    ("secret.txt", 0o000),
    ("after/", 0o755),
    ("after/w", 0o644),
]


def build(root):
    fl.make_tree(root, [path for path, _ in TREE])
    # Deepest first, so that no locked directory stands in the way.
    for path, mode in reversed(TREE):
        os.chmod(os.path.join(root, path), mode)


def recursive_walk(root):
    """/s over the whole tree: what can be reached is listed, what cannot be
    entered is named, and the walk goes on past it."""

    def under(*paths):
        return [os.path.join(root, path).encode() for path in paths]

    listed = under(
        "open/f", "open/inner/g", "open/inner/locked3/", "open/inner/", "open/locked2/",
        "open/", "locked1/", "noread/", "noenter/", "secret.txt", "after/w", "after/")
    # A directory that can be entered but not read lists nothing, silently;
    # one that cannot be entered says why.
    refused = [fl.refused(p, errno.EACCES) for p in under(
        "open/inner/locked3/", "open/locked2/", "locked1/", "noenter/")]
    return {"args": ["/s"], "cwd": root, "lines": listed + refused, "code": 0}


def cases(root, start, owner):
    """(name, how to run, what must come out). "lines" are compared as a
    multiset: the order of a directory's entries is the file system's."""
    rows = [
        ("recursive walk", recursive_walk(root)),
        ("pattern is a directory that cannot be entered",
         {"args": ["locked1/"], "cwd": root, "lines": [fl.refused("locked1/", errno.EACCES)],
          "code": 0}),
        # Not in the directory that happens to be current, which holds a
        # secret.txt of its own.
        ("mask behind a directory that cannot be entered is looked for nowhere",
         {"args": ["locked1/*.txt"], "cwd": root, "lines": [fl.refused("locked1/", errno.EACCES)],
          "code": 0}),
        ("pattern is a directory that cannot be read",
         {"args": ["noread"], "cwd": root, "lines": [], "code": 0}),
        ("named entry of a directory that cannot be read",
         {"args": ["noread/known"], "cwd": root, "lines": [b"noread/known"], "code": 0}),
        # Locked once the run is in it: the run cannot change back at the end.
        ("start directory that cannot be entered",
         {"args": [], "cwd": start, "lock_start": True, "lines": [], "code": 1,
          "report": "File access denied"}),
        ("lines written before the change back to the start directory fails",
         {"args": [os.path.join(root, "after")], "cwd": start, "lock_start": True,
          "lines": [os.path.join(root, "after", "w").encode()], "code": 1,
          "report": "File access denied"}),
    ]
    return [(name, {**row, "args": [f"/o:{owner}", *row["args"]]}) for name, row in rows]


def orphan_cases(directory, owner):
    """An owner whose uid no account has cannot be resolved: the empty
    account name stands for it."""
    fl.make_tree(directory, ["orphan", "mine"])
    os.chown(os.path.join(directory, "orphan"), fl.unused_uid(), fl.unused_uid())
    rows = [
        ("/o: alone lists the orphan", ["/o:"], [b"orphan"]),
        ("a negated account lists the orphan", [f"/o:~{owner}"], [b"orphan"]),
        ("a plain account does not", [f"/o:{owner}"], [b"mine"]),
    ]
    return [(name, {"args": args, "cwd": directory, "lines": listed, "code": 0})
            for name, args, listed in rows]


def lock_current_directory():
    os.chmod(".", 0o000)


def check(tarvex, prefix, row):
    popen = {}
    if row.get("lock_start"):
        os.chmod(row["cwd"], 0o755)
        popen["preexec_fn"] = lock_current_directory
    result = tarvex.run(*row["args"], cwd=row["cwd"], prefix=prefix, **popen)
    if row.get("report"):
        fl.expect_report(result, "EInOutError", row["report"])
    fl.expect(result.code == row["code"], f"exit code, not {row['code']}", result)
    got = sorted(fl.all_lines(result))
    fl.expect(got == sorted(row["lines"]), f"lines {got}, not {sorted(row['lines'])}", result)


def give_to(root, account):
    """Makes `account` the owner of the tree, whose modes then bind it as
    their owner's."""
    entry = pwd.getpwnam(account)
    os.lchown(root, entry.pw_uid, entry.pw_gid)
    for path, _ in TREE:
        os.lchown(os.path.join(root, path), entry.pw_uid, entry.pw_gid)


def unreadable(tarvex):
    owner = fl.user_name(os.getuid())  # who built the tree
    checks = fl.Cases()
    with fl.temp_tree() as root, fl.temp_tree() as start, fl.temp_tree() as orphans, \
            fl.temp_tree() as owned:
        prefix = fl.unprivileged_prefix(tarvex, root)
        build(root)
        rows = cases(root, start, owner)
        # Only root can give a file an owner that no account has, or the
        # tree to the account that runs the walk: there the modes bind it as
        # the owner's, which the walk reads from its own stat.
        if fl.is_root():
            rows += orphan_cases(orphans, owner)
            build(owned)
            give_to(owned, "nobody")
            walk = recursive_walk(owned)
            rows.append(("recursive walk of the runner's own tree",
                         {**walk, "args": ["/o:nobody", *walk["args"]]}))
        for name, row in rows:
            with checks.case(name):
                check(tarvex, prefix, row)
    checks.finish()


if __name__ == "__main__":
    fl.main({"unreadable": unreadable})
