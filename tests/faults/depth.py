"""Deep trees. One deeper than the number of files the process may hold
open: every level of a walk keeps its directory search open, so past the
limit a search cannot be opened unless another gives its descriptor up for
a while. One deeper than a stack of a frame a level would hold, and one of
long names whose paths a walk that copied them at every level would hold
many times over. Every level must still be walked and listed, with no
message and no report."""

import os
import resource
import tempfile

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


# Deeper than a walk of 4 KiB of stack a level reaches in 8 MiB.
CHAIN_LEVELS = 5000
# 1,500 levels of 250-byte names: paths of up to 376,500 bytes, which held
# once a level would take some 280 MiB.
LONG_LEVELS, LONG_NAME = 1500, 250
LONG_PEAK_KIB = 64 * 1024


def deep_chain(tarvex):
    with fl.temp_tree() as root:
        fl.make_chain(root, ["d"] * CHAIN_LEVELS, "f")
        result = tarvex.run(fl.EVERYONE, "/s", "/v", cwd=root)
        fl.expect(result.code == 0, "exit code", result)
        out = fl.lines(result.out)
        count = 2 * CHAIN_LEVELS
        fl.expect(out[-1] == f"{count} files and directories scanned, {count} matches "
                  "(100%)".encode(), "not every level listed", result)
        fl.expect(len(out) == count + 1 and out[0].endswith(b"/d/f"), "lines out of order")


def long_names(tarvex):
    if "TVX_PEAK_RSS" not in os.environ:
        raise fl.Skipped("TVX_PEAK_RSS does not name the peak_rss helper")
    if os.environ.get("TVX_SANITIZED"):
        raise fl.Skipped("the sanitizers' allocator keeps freed memory on purpose")
    with fl.temp_tree() as root, tempfile.NamedTemporaryFile("r") as peak:
        fl.make_chain(root, ["n" * LONG_NAME] * LONG_LEVELS, "f")
        result = tarvex.run(fl.NO_ONE, "/s", "/v", cwd=root,
                            prefix=[os.environ["TVX_PEAK_RSS"], peak.name])
        fl.expect(result.code == 0, "exit code", result)
        count = 2 * LONG_LEVELS
        fl.expect(fl.lines(result.out)[-1] == f"{count} files and directories scanned, 0 matches "
                  "(0%)".encode(), "not every level scanned", result)
        kib = int(peak.read())
        fl.expect(kib <= LONG_PEAK_KIB, f"peak {kib} KiB, more than {LONG_PEAK_KIB}")


if __name__ == "__main__":
    fl.main({"open_files": deeper_than_open_files, "deep_chain": deep_chain,
             "long_names": long_names})
