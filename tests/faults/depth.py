"""A tree deeper than the number of files the process may hold open. Every
level of a walk keeps its directory search open, so past the limit a search
cannot be opened unless another gives its descriptor up for a while: every
level must still be walked and listed, with no message and no report."""

import os
import resource

import faultlib as fl

LEVELS = 200
OPEN_FILES = 64


def limit_open_files():
    resource.setrlimit(resource.RLIMIT_NOFILE, (OPEN_FILES, OPEN_FILES))


def deeper_than_open_files(tarvex):
    if not fl.open_file_limit_testable():
        raise fl.Skipped(fl.OPEN_FILE_LIMIT_UNDER_UBSAN)
    owner = fl.user_name(os.getuid())
    with fl.temp_tree() as root:
        directories = fl.make_chain(root, ["level"] * LEVELS, "f")
        expected = {line for d in directories for line in (f"{d}/".encode(), f"{d}/f".encode())}
        result = tarvex.run(f"/o:{owner}", "/s", cwd=root, preexec_fn=limit_open_files)
        fl.expect(result.code == 0, "exit code", result)
        got = fl.all_lines(result)
        missing = expected - set(got)
        deepest = min(missing, key=len).count(b"/level") if missing else 0
        fl.expect(not missing, f"{len(missing)} of {len(expected)} entries missing, from "
                  f"level {deepest} down", result)
        fl.expect(len(got) == len(expected), "lines other than the entries", result)


if __name__ == "__main__":
    fl.main({"open_files": deeper_than_open_files})
