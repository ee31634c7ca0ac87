"""Names that hold any byte, names of the longest length a file system takes,
and paths at and past the longest that the system can enter."""

import os

import faultlib as fl

PATH_MAX = os.pathconf("/", "PC_PATH_MAX")  # counting the NUL
NAME_MAX = 255

EVERY_BYTE = bytes(b for b in range(1, 256) if b != ord("/"))


def byte_names():
    """Every byte from 0x01 to 0xFF but "/", in ascending and descending
    order, in runs of 32, and each on its own; none begins with a dot, which
    would hide it."""
    names = [EVERY_BYTE, EVERY_BYTE[::-1], EVERY_BYTE + b"Z"]
    names += [EVERY_BYTE[i : i + 32] for i in range(0, len(EVERY_BYTE), 32)]
    names += [bytes([b]) for b in EVERY_BYTE if b != ord(".")]
    assert max(map(len, names)) == NAME_MAX
    return names


# A directory of the longest name that holds every byte that a directory
# name can hold and still be entered: wildcards are the other test's.
DIRECTORY = bytes(b for b in EVERY_BYTE if b not in b"*?").ljust(NAME_MAX, b"D")


def listing(directory, prefix):
    """The NUL-ended lines of one directory's entries in the order the file
    system gives them, which is the order a directory search delivers them
    in."""
    out = b""
    for name in os.listdir(directory):
        if name.startswith(b"."):
            continue
        suffix = b"/" if os.path.isdir(os.path.join(directory, name)) else b""
        out += prefix + name + suffix + b"\0"
    return out


def every_byte(tarvex):
    owner = fl.user_name(os.getuid())
    checks = fl.Cases()
    with fl.temp_tree() as root:
        top = os.fsencode(os.path.join(root, "names"))
        os.mkdir(top)
        inner = os.path.join(top, DIRECTORY)
        os.mkdir(inner)
        for directory in (top, inner):
            for name in byte_names():
                os.close(os.open(os.path.join(directory, name), os.O_CREAT | os.O_WRONLY))
        # Without /s a line is the pattern as written, a slash and the name.
        flat = listing(top, top + b"/")
        deep = listing(inner, inner + b"/") + listing(top, top + b"/")
        rows = [
            ("names behind the pattern", [], flat),
            ("short names behind the pattern", ["/short"], flat),
            ("full paths, walking into a directory of such a name", ["/s"], deep),
            ("short full paths", ["/s", "/short"], deep),
        ]
        for name, args, expected in rows:
            with checks.case(name):
                # Names hold LFs: only NUL-ended lines give them whole.
                result = tarvex.run(f"/o:{owner}", "/0", *args, os.fsdecode(top), cwd=root)
                fl.expect(result.code == 0, "exit code", result)
                fl.expect(result.out == expected, "the lines are not the names byte for byte")
    checks.finish()


def wildcard_names(tarvex):
    """A POSIX name may hold "*" and "?": a directory of such a name is walked
    like any other."""
    owner = fl.user_name(os.getuid())
    with fl.temp_tree() as root:
        fl.make_tree(root, ["star*dir/", "star*dir/in-star", "what?dir/", "what?dir/in-what"])
        result = tarvex.run(f"/o:{owner}", "/s", cwd=root)
        got = set(fl.lines(result.out))
        for inside in ("star*dir/in-star", "what?dir/in-what"):
            fl.expect(os.path.join(root, inside).encode() in got, f"{inside} not listed", result)
        fl.expect(result.code == 0, "exit code", result)


def chain_to(root, length):
    """Names for directories below root whose deepest has a path of exactly
    `length` characters, each name as long as a name can be."""
    remaining = length - len(root)
    levels = -(-remaining // (NAME_MAX + 1))
    letters = remaining - levels  # less one "/" per level
    sizes = [letters // levels + (1 if i < letters % levels else 0) for i in range(levels)]
    names = [chr(ord("a") + i % 26) * size for i, size in enumerate(sizes)]
    assert len(os.path.join(root, *names)) == length
    return names


# A directory whose path with a separator behind it and its NUL fills
# PATH_MAX: the deepest that one system call reaches by its path.
DEEPEST = PATH_MAX - 2

# Levels of the longest names past that.
BEYOND = 3


def walked_lines(directories):
    """Every line that a walk of the chain writes: each directory and the
    file "f" in it."""
    return {line for d in directories for line in (f"{d}/".encode(), f"{d}/f".encode())}


def make_file_in(directory, name):
    """Creates a file whose full path may be longer than the system takes."""
    at = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.close(os.open(name, os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=at))
    finally:
        os.close(at)


def expect_walked(result, expected):
    got = set(fl.all_lines(result))
    missing = sorted(expected - got, key=len)
    fl.expect(not missing, f"{len(missing)} lines missing, the shortest {missing[:1]}", result)
    extra = sorted(got - expected, key=len)
    fl.expect(not extra, f"lines that should not be there: {extra[:2]}", result)
    fl.expect(result.code == 0, "exit code", result)


def near_path_limit(tarvex):
    """A chain of directories down to the deepest that can be entered, with
    a name of the longest length in it: all of it is listed."""
    owner = fl.user_name(os.getuid())
    with fl.temp_tree() as root:
        directories = fl.make_chain(root, chain_to(root, DEEPEST), "f")
        longest = "L" * NAME_MAX
        make_file_in(directories[-1], longest)
        result = tarvex.run(f"/o:{owner}", "/s", cwd=root)
        expected = walked_lines(directories) | {f"{directories[-1]}/{longest}".encode()}
        expect_walked(result, expected)


def open_deep(root, directory):
    """A descriptor of a directory below root, reached one name at a time,
    since its path can be longer than any the system takes."""
    at = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    for name in os.path.relpath(directory, root).split("/"):
        inner = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=at)
        os.close(at)
        at = inner
    return at


def orphan_lines(root, directories):
    """As root, gives the file "f" of each directory an owner that no
    account has, and returns their lines; an unprivileged run cannot."""
    if not fl.is_root():
        return set()
    uid = fl.unused_uid()
    for directory in directories:
        at = open_deep(root, directory)
        try:
            os.chown("f", uid, uid, dir_fd=at, follow_symlinks=False)
        finally:
            os.close(at)
    return {f"{d}/f".encode() for d in directories}


def past_path_limit(tarvex):
    """A chain of directories that goes on past the longest path one system
    call takes, a directory beside it, and entries after both: all of it is
    walked and listed with whole paths, also with short names, and the
    orphan scan of the tree ends with its summary and exit code 0."""
    owner = fl.user_name(os.getuid())
    checks = fl.Cases()
    with fl.temp_tree() as root:
        names = chain_to(root, DEEPEST) + ["z" * NAME_MAX] * BEYOND
        directories = fl.make_chain(root, names, "f")
        fl.expect(len(directories[-1]) > PATH_MAX, "the chain does not reach past PATH_MAX")
        side = fl.make_chain(root, ["side"], "f")
        fl.make_tree(root, ["after"])
        expected = walked_lines(directories) | walked_lines(side) | {f"{root}/after".encode()}
        for name, args in [("whole paths", []), ("short names", ["/short"])]:
            with checks.case(name):
                expect_walked(tarvex.run(f"/o:{owner}", "/s", *args, root, cwd=root), expected)
        with checks.case("orphan scan"):
            orphans = orphan_lines(root, directories[-BEYOND:] + side)
            result = tarvex.run("/o:", "/s", "/v", root, cwd=root)
            fl.expect(result.code == 0, "exit code", result)
            got = fl.all_lines(result)
            fl.expect(set(got[:-1]) == orphans, "the lines are not the orphans made", result)
            summary = f"{len(expected)} files and directories scanned, {len(orphans)} matches"
            fl.expect(got and got[-1].startswith(summary.encode()),
                      f"the last line is not the summary {summary!r}", result)
    checks.finish()


if __name__ == "__main__":
    fl.main({
        "every_byte": every_byte,
        "wildcard_names": wildcard_names,
        "near_path_limit": near_path_limit,
        "past_path_limit": past_path_limit,
    })
