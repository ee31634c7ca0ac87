"""A tree deeper than the number of files the process may hold open. Every
level of a walk keeps its directory search open, so past the limit a search
cannot be opened: the deep part must still be walked, or be reported, never
cut off without a word."""

import os
import resource

import faultlib as fl

LEVELS = 200
OPEN_FILES = 64


def limit_open_files():
    resource.setrlimit(resource.RLIMIT_NOFILE, (OPEN_FILES, OPEN_FILES))


def unaccounted(result, expected):
    """The expected lines that are missing and that no message or report
    accounts for: a message names a directory above them, a report ends the
    run."""
    got = set(fl.all_lines(result))
    missing = expected - got
    if fl.report_of(result) is not None:
        return set()
    named = [line[len(b"tarvex: ") : -len(b": Directory not found")]
             for line in got if line.startswith(b"tarvex: ")]
    return {line for line in missing if not any(line.startswith(d) for d in named)}


def deeper_than_open_files(tarvex):
    owner = fl.user_name(os.getuid())
    with fl.temp_tree() as root:
        directories = fl.make_chain(root, ["level"] * LEVELS, "f")
        expected = {line for d in directories for line in (f"{d}/".encode(), f"{d}/f".encode())}
        result = tarvex.run(f"/o:{owner}", "/s", cwd=root, preexec_fn=limit_open_files)
        fl.expect(result.code in (0, 1), "exit code", result)
        silent = unaccounted(result, expected)
        deepest = max(silent, key=len).count(b"/level") if silent else 0
        fl.expect(not silent, f"{len(silent)} of {len(expected)} entries missing without a "
                  f"message, down to level {deepest}", result)


if __name__ == "__main__":
    fl.main({"open_files": deeper_than_open_files})
