"""Entries that are not plain files or directories: symbolic links that form
loops, FIFOs, sockets and device nodes. They are entries with an owner of
their own, listed, never followed, never opened."""

import contextlib
import errno
import os
import socket

import faultlib as fl

# Generous for a tree of a dozen entries: following a loop, or opening a FIFO
# that has no writer, would outlast it.
QUICK = 20


def owned_by_other(paths):
    """Gives the entries (not what they point to) to nobody when we can, so
    that the owner shown can only be the entry's own. Returns the owner the
    entries now have."""
    if not fl.is_root():
        return fl.user_name(os.getuid())
    nobody = fl.user_name(65534)
    for path in paths:
        os.lchown(path, 65534, 65534)
    return nobody


def expect_lines(result, expected):
    got = sorted(fl.all_lines(result))
    fl.expect(got == sorted(expected), f"lines {got}, not {sorted(expected)}", result)
    fl.expect(result.code == 0, "exit code", result)


def symlink_loops(tarvex):
    checks = fl.Cases()
    with fl.temp_tree() as root:
        fl.make_tree(root, ["dir/", "dir/f"])
        links = {
            "a": "b", "b": "a",  # a loop of two
            "self": "self",
            "up": ".", "parent": "..",
            "dir/back": "..",  # a link to its own parent directory
        }
        for link, target in links.items():
            os.symlink(target, os.path.join(root, link))
        owner = owned_by_other(os.path.join(root, link) for link in links)
        listed = [os.path.join(root, link).encode() for link in links]
        if not fl.is_root():  # the directory's entries have the links' owner
            listed += [os.path.join(root, path).encode() for path in ("dir/", "dir/f")]
        rows = [
            ("recursive walk lists the links and follows none", ["/s"], listed),
            ("short names of links", ["/s", "/short"], listed),
            ("a link in a loop as the pattern is an entry", ["a"], [b"a"]),
            ("a directory behind a loop cannot be entered", ["a/x"],
             [fl.refused("a/", errno.ELOOP)]),
        ]
        for name, args, expected in rows:
            with checks.case(name):
                result = tarvex.run(f"/o:{owner}", *args, cwd=root, timeout=QUICK)
                expect_lines(result, expected)
    checks.finish()


@contextlib.contextmanager
def special_entries(root):
    """A FIFO that nobody writes to and a socket that a live process holds;
    yields their names."""
    os.mkfifo(os.path.join(root, "fifo"))
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as listener:
        listener.bind(os.path.join(root, "socket"))
        listener.listen()
        yield ["fifo", "socket"]


def check_specials(tarvex, root, names, checks):
    owner = owned_by_other(os.path.join(root, name) for name in names)
    full = [os.path.join(root, name).encode() for name in names]
    rows = [
        ("bare names", [], [name.encode() for name in names]),
        ("recursive walk", ["/s"], full),
        ("short names", ["/s", "/short"], full),
        ("each named as the pattern", names, [name.encode() for name in names]),
    ]
    for name, args, expected in rows:
        with checks.case(name):
            result = tarvex.run(f"/o:{owner}", *args, cwd=root, timeout=QUICK)
            expect_lines(result, expected)


def fifos_and_sockets(tarvex):
    checks = fl.Cases()
    with fl.temp_tree() as root, special_entries(root) as names:
        check_specials(tarvex, root, names, checks)
    checks.finish()


def device_nodes(tarvex):
    if not fl.is_root():
        raise fl.Skipped("only root can make device nodes")
    checks = fl.Cases()
    with fl.temp_tree() as root:
        # The numbers of /dev/null and of the first loop device.
        os.mknod(os.path.join(root, "char"), 0o600 | 0o020000, os.makedev(1, 3))
        os.mknod(os.path.join(root, "block"), 0o600 | 0o060000, os.makedev(7, 0))
        check_specials(tarvex, root, ["char", "block"], checks)
    checks.finish()


if __name__ == "__main__":
    fl.main({
        "symlink_loops": symlink_loops,
        "fifos_and_sockets": fifos_and_sockets,
        "device_nodes": device_nodes,
    })
