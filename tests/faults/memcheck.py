"""tarvex under valgrind's memcheck, through the ways a run can go: the usage
screen, the missing user list, scans with every option, patterns from
standard input, messages, and each way into the last-resort report. Any
memcheck error or definite or indirect leak fails, and so does a run that
does not end with its exit code, which shows that it took its way."""

import os
import shutil
import tempfile

import faultlib as fl

# Valgrind runs a program some twenty times slower.
TIMEOUT = 5 * fl.RUN_TIMEOUT


def rows(user, work):
    patterns = os.path.join(work, "patterns")
    with open(patterns, "wb") as out:
        out.write(b"a\r\nc\r\n\r\n*.txt")
    long_directory = "d" * 4100
    # (name, arguments, exit code, standard input, standard output)
    return [
        ("usage screen", ["/?"], 0, os.devnull, os.devnull),
        ("no user", [], 1, os.devnull, os.devnull),
        ("plain scan", [f"/o:{user}", "/o:~nobody", "/v"], 0, os.devnull, os.devnull),
        ("recursive scan", [f"/o:{user}", "/s", "/v"], 0, os.devnull, os.devnull),
        ("recursive short names", [f"/O:{user}", "/S", "/SHORT"], 0, os.devnull, os.devnull),
        ("negated and empty users", [f"/o:~{user}", "/o:", "/s", "/v"], 0, os.devnull,
         os.devnull),
        ("patterns and messages", [f"/o:{user}", "a/", "gone/x.txt", "*.txt", "a/b/h"], 0,
         os.devnull, os.devnull),
        ("patterns from standard input", [f"/o:{user}", "-", "/s"], 0, patterns, os.devnull),
        ("standard input a directory", [f"/o:{user}", "-"], 1, work, os.devnull),
        ("standard output full", [f"/o:{user}", "/s", "/v"], 1, os.devnull, "/dev/full"),
        # Written whole: a POSIX path has no practical limit, nor its message.
        ("message over the format limit", [f"/o:{user}", f"{long_directory}/x"], 0, os.devnull,
         os.devnull),
    ]


def build(tree):
    fl.make_tree(tree, ["a/", "a/b/", "a/b/h", "a/g.txt", "c/", "f.txt", ".hidden"])
    os.symlink("a", os.path.join(tree, "link"))
    os.symlink("loop", os.path.join(tree, "loop"))
    os.mkfifo(os.path.join(tree, "fifo"))


def memcheck(tarvex):
    if shutil.which("valgrind") is None:
        raise fl.Skipped("valgrind is not installed")
    user = fl.user_name(os.getuid())
    checks = fl.Cases()
    with fl.temp_tree() as work, tempfile.NamedTemporaryFile("r") as log:
        valgrind = [*fl.runlib.MEMCHECK, f"--log-file={log.name}"]

        def expect_memcheck_clean(result, code):
            fl.expect(result.code == code, f"exit code, not {code}", result)
            log.seek(0)
            errors = fl.runlib.without_memcheck_notes(log.read().encode()).decode()
            fl.expect(not errors, f"memcheck:\n{errors}")

        tree = os.path.join(work, "tree")
        os.mkdir(tree)
        build(tree)
        for name, args, code, stdin, stdout in rows(user, work):
            # os.open, since standard input may be a directory.
            into, out = os.open(stdin, os.O_RDONLY), os.open(stdout, os.O_WRONLY)
            try:
                with checks.case(name):
                    result = tarvex.run(*args, cwd=tree, prefix=valgrind, stdin=into, stdout=out,
                                        timeout=TIMEOUT)
                    expect_memcheck_clean(result, code)
            finally:
                os.close(into)
                os.close(out)

        with checks.case("start directory removed during the run"):
            start = os.path.join(work, "start")
            big = os.path.join(work, "big")
            os.mkdir(start)
            os.mkdir(big)
            fl.make_tree(big, [f"entry-{i:04}-{'z' * 40}" for i in range(2000)])
            result = fl.blocked_run(tarvex, [f"/o:{user}", big], start, lambda: os.rmdir(start),
                                    prefix=valgrind)
            expect_memcheck_clean(result, 1)
    checks.finish()


if __name__ == "__main__":
    fl.main({"memcheck": memcheck})
