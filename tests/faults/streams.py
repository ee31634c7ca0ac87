"""Standard output that fails or stalls, and standard input that cannot be
read."""

import contextlib
import fcntl
import os
import resource
import signal
import tempfile
import threading
import time

import faultlib as fl

# Enough output to overrun any pipe buffer many times over.
FILE_COUNT = 3000


def build(root):
    fl.make_tree(root, [f"file-{i:05}-{'x' * 30}" for i in range(FILE_COUNT)])


def reference(tarvex, root, args):
    """The whole output of an undisturbed run, written to a regular file."""
    with tempfile.TemporaryFile() as out:
        result = tarvex.run(*args, cwd=root, stdout=out)
        fl.expect(result.code == 0, "undisturbed run", result)
        out.seek(0)
        return out.read()


def limit_file_size(limit):
    def preexec():
        # SIGXFSZ as a shell leaves it: at its default, it would end the
        # process. tarvex ignores it itself, so that the write past the limit
        # fails with EFBIG and is reported, as on a full disk.
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    return preexec


def close_stdout():
    os.close(1)


def closed_pipe_end():
    """The writing end of a pipe whose reader has gone already."""
    read_end, write_end = os.pipe()
    os.close(read_end)
    return write_end


# On POSIX, a run whose standard output has lost its reader dies of SIGPIPE,
# as a filter does (`tarvex ... | head`).
READER_GONE = "dies of SIGPIPE"


def on_target(windows, posix):
    return posix if fl.TARGET.name == "posix" else windows


def expect_failure_shown(result, code, words=None):
    """A failed standard output ends the run in the report with 1; the
    POSIX build shows that report on standard error, which still works, its
    message followed by the system's `words`. On POSIX a reader that has
    gone ends the run at once, silently, by SIGPIPE."""
    if code == READER_GONE:
        fl.expect(fl.died_of(result) == signal.SIGPIPE, "not ended by SIGPIPE", result)
        fl.expect(result.err == b"", "said something on standard error", result)
        return
    fl.expect(result.code == code, f"exit code, not {code}", result)
    if code == 1 and fl.MESSAGES_ON_STDERR:
        fl.expect_report(result, "EInOutError", prefix="I/O error ")
        if words is not None:
            _, message = fl.report_of(result)
            fl.expect(message.endswith(f": {words}."), f"not the system's words {words!r}",
                      result)


def run_dying_of_sigpipe(tarvex, *args, **popen):
    return tarvex.run(*args, dies_of=on_target(None, signal.SIGPIPE), **popen)


def refused_output(tarvex, root, owner, checks):
    """Output that fails at once. /dev/full is a character device: on
    Windows every line is handed over as it ends, and its failure ends the
    run with 1; on POSIX it is written in blocks as a file is, so there too
    only the last partial block of a run goes unchecked. A closed standard
    output fails the first block handed over; so does a pipe without a
    reader on Windows, where on POSIX the run dies of SIGPIPE."""
    one_file = os.path.join(root, sorted(os.listdir(root))[0])
    disk_full = "No space left on device"
    # (name, arguments, standard output, exit code, the system's words)
    rows = [
        ("/dev/full, lines to write", [f"/o:{owner}"], "/dev/full", 1, disk_full),
        ("/dev/full, the usage screen", ["/?"], "/dev/full", 1, disk_full),
        ("/dev/full, nothing to write", [fl.NO_ONE], "/dev/full", 0, None),
        ("/dev/full, only the summary", [fl.NO_ONE, "/v"], "/dev/full",
         on_target(windows=1, posix=0), None),
        ("standard output closed", [f"/o:{owner}"], None, 1, "Bad file descriptor"),
        ("pipe without a reader, the usage screen", ["/?"], "pipe",
         on_target(windows=1, posix=READER_GONE), None),
        ("pipe without a reader, one short line", [f"/o:{owner}", one_file], "pipe",
         on_target(windows=0, posix=READER_GONE), None),
        ("pipe without a reader, the whole listing", [f"/o:{owner}", "/s", "/v"], "pipe",
         on_target(windows=1, posix=READER_GONE), None),
    ]
    for name, args, device, code, words in rows:
        with checks.case(name), contextlib.ExitStack() as resources:
            if device == "pipe":
                end = closed_pipe_end()
                resources.callback(os.close, end)
                popen = {"stdout": end}
            elif device:
                popen = {"stdout": resources.enter_context(open(device, "wb"))}
            else:
                popen = {"stdout": None, "preexec_fn": close_stdout}
            result = run_dying_of_sigpipe(tarvex, *args, cwd=root, **popen)
            expect_failure_shown(result, code, words)


def full_file(tarvex, root, owner, checks):
    """A regular file that takes no more: what fitted stays, byte for byte. A
    failure inside the run ends it with 1; one in the final write of the
    buffered rest, which is not checked, leaves the code alone."""
    one_line = ["/o:" + owner, os.path.join(root, sorted(os.listdir(root))[0])]
    # (limit in bytes, arguments, exit code)
    rows = [
        ("file size limit inside the output", 1000, [f"/o:{owner}", "/v"], 1),
        ("file size limit in the last buffered part", 10, one_line, 0),
    ]
    for name, limit, args, code in rows:
        with checks.case(name), tempfile.TemporaryFile() as out:
            whole = reference(tarvex, root, args)
            result = tarvex.run(*args, cwd=root, stdout=out, preexec_fn=limit_file_size(limit))
            expect_failure_shown(result, code, "File too large")
            out.seek(0)
            written = out.read()
            fl.expect(written == whole[:limit],
                      f"the file holds {written[-80:]!r}, not the first {limit} bytes", result)


def read_lines_then_close(count):
    def read(read_end, process):
        data = b""
        while data.count(fl.LINE_END) < count:
            block = os.read(read_end, 4096)
            if not block:
                break
            data += block
        return data

    return read


def closed_pipe(tarvex, root, args, whole, checks):
    """A reader that goes away after some lines: what it read is the start of
    the output, byte for byte, and the run ends with 1 on Windows (its report
    cannot be written any more), by SIGPIPE on POSIX."""
    for count in (0, 1, 100, 1000):
        with checks.case(f"reader closes after {count} lines"):
            result = fl.piped_run(tarvex, args, root, read_lines_then_close(count),
                                  dies_of=on_target(None, signal.SIGPIPE))
            got = result.out
            lines = got.count(fl.LINE_END)
            fl.expect(lines >= count, f"only {lines} lines", result)
            fl.expect(whole.startswith(got), f"read {got[-120:]!r}, not the start of the output")
            expect_failure_shown(result, on_target(windows=1, posix=READER_GONE))


def slow_reader(tarvex, root, args, whole, checks):
    with checks.case("reader that sleeps between reads"):
        result = fl.piped_run(tarvex, args, root,
                              lambda read_end, process: fl.read_all(read_end, 512, 0.001))
        got = result.out
        fl.expect(result.code == 0, "exit code", result)
        fl.expect(got == whole, f"{len(got)} bytes differ from the {len(whole)} of a fast run")


def nonblocking_pipe():
    """A pipe whose both ends another process made non-blocking: the flag
    belongs to the open pipe, which tarvex then shares."""
    read_end, write_end = fl.small_pipe()
    for end in (read_end, write_end):
        fcntl.fcntl(end, fcntl.F_SETFL, fcntl.fcntl(end, fcntl.F_GETFL) | os.O_NONBLOCK)
    return read_end, write_end


def read_slowly_until_closed(read_end, pause=0.002):
    data = bytearray()
    while True:
        try:
            block = os.read(read_end, 512)
        except BlockingIOError:
            time.sleep(pause)
            continue
        if not block:
            return bytes(data)
        data += block
        time.sleep(pause)


def nonblocking_output(tarvex, root, args, whole, checks):
    """Standard output left non-blocking by another process, and a reader
    slower than tarvex: tarvex waits where the pipe is full, as a Windows
    handle would block, and the reader gets every byte."""
    with checks.case("non-blocking standard output, slow reader"):
        read_end, write_end = nonblocking_pipe()
        with tempfile.TemporaryFile() as err:
            try:
                process = fl.runlib.start(tarvex.command(args), cwd=root, stdout=write_end,
                                          stderr=err)
            finally:
                os.close(write_end)
            try:
                got = read_slowly_until_closed(read_end)
            finally:
                os.close(read_end)
            result = fl.finish(tarvex, process, err)
        fl.expect(result.code == 0, "exit code", result)
        fl.expect(got == whole, f"{len(got)} bytes differ from the {len(whole)} of a blocking run")


def nonblocking_input(tarvex, checks):
    """Standard input left non-blocking by another process, and a producer
    that writes its patterns with pauses: every pattern is read."""
    owner = fl.user_name(os.getuid())
    with checks.case("non-blocking standard input, slow producer"), fl.temp_tree() as root:
        names = [f"p{i}" for i in range(5)]
        fl.make_tree(root, names)
        read_end, write_end = nonblocking_pipe()

        def produce():
            try:
                for name in names:
                    time.sleep(0.1)
                    os.write(write_end, name.encode() + fl.LINE_END)
            finally:
                os.close(write_end)

        producer = threading.Thread(target=produce)
        try:
            producer.start()
            result = tarvex.run(f"/o:{owner}", "-", cwd=root, stdin=read_end)
        finally:
            producer.join()
            os.close(read_end)
        fl.expect(result.code == 0, "exit code", result)
        fl.expect(fl.lines(result.out) == [n.encode() for n in names], "the patterns read", result)


def stdout(tarvex):
    owner = fl.user_name(os.getuid())
    args = [f"/o:{owner}", "/s", "/v"]
    checks = fl.Cases()
    with fl.temp_tree() as root:
        build(root)
        whole = reference(tarvex, root, args)
        refused_output(tarvex, root, owner, checks)
        # A file size limit would bind the Wine server too, which dies of it.
        if not tarvex.loader:
            full_file(tarvex, root, owner, checks)
        closed_pipe(tarvex, root, args, whole, checks)
        slow_reader(tarvex, root, args, whole, checks)
        if not tarvex.loader:
            nonblocking_output(tarvex, root, args, whole, checks)
    checks.finish()


def stdout_writes(tarvex, root, args, stdout):
    """How many writes to standard output a run makes (strace), with its
    standard output on `stdout`."""
    with tempfile.NamedTemporaryFile("r") as trace:
        command = ["strace", "-qq", "-e", "trace=write", "-e", "signal=none", "-o", trace.name]
        result = tarvex.run(*args, cwd=root, prefix=command, stdout=stdout,
                            env=fl.traced_environment())
        fl.expect(result.code == 0, "exit code", result)
        return sum(1 for call in trace if call.startswith("write(1,"))


def device_output(tarvex):
    """Output to a character device that is not a terminal (/dev/null) is
    written in blocks, as to a file: as many writes for the same output."""
    fl.require_strace()
    owner = fl.user_name(os.getuid())
    args = [f"/o:{owner}", "/s", "/v"]
    with fl.temp_tree() as root, tempfile.TemporaryFile() as listed, \
            open(os.devnull, "wb") as null:
        build(root)
        to_file = stdout_writes(tarvex, root, args, listed)
        to_null = stdout_writes(tarvex, root, args, null)
        fl.expect(to_file < FILE_COUNT // 10, f"{to_file} writes to a file of {FILE_COUNT} lines")
        fl.expect(to_null == to_file, f"{to_null} writes to /dev/null, {to_file} to a file")


def close_stdin():
    os.close(0)


def stdin(tarvex):
    """Standard input that cannot be read ends the run in the report while the
    command line is read: nothing is scanned, not even the patterns before
    "-"."""
    owner = fl.user_name(os.getuid())
    checks = fl.Cases()
    with fl.temp_tree() as root:
        fl.make_tree(root, ["a"])
        args = [f"/o:{owner}", "a", "-"]
        with open(os.path.join(root, "w"), "wb") as write_only:
            directory = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
            try:
                rows = [
                    ("standard input is a directory", {"stdin": directory}),
                    ("standard input is closed", {"stdin": None, "preexec_fn": close_stdin}),
                    ("standard input is open for writing only", {"stdin": write_only}),
                ]
                for name, popen in rows:
                    with checks.case(name):
                        result = tarvex.run(*args, cwd=root, **popen)
                        fl.expect_report(result, "EInOutError", prefix="I/O error ")
                        fl.expect(fl.text_before_report(result) == b"",
                                  "output before the report", result)
            finally:
                os.close(directory)
        with checks.case("standard input closed and never asked for"):
            result = tarvex.run(*args[:-1], cwd=root, stdin=None, preexec_fn=close_stdin)
            fl.expect(result.code == 0 and fl.lines(result.out) == [b"a"], "plain run", result)
    if not tarvex.loader:
        nonblocking_input(tarvex, checks)
    checks.finish()


# Address space for the run: far more than tarvex needs, far less than the
# line it is fed.
ADDRESS_SPACE = 256 << 20
ENDLESS_LINE = 1024 << 20


def out_of_memory(tarvex):
    """A pattern line longer than the memory the process may have: the
    failed allocation ends the run in the report, like any other error."""
    if os.environ.get("TVX_SANITIZED"):
        raise fl.Skipped("the sanitizers reserve more address space than the limit")

    def limit_address_space():
        resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))

    with fl.temp_tree() as root:
        pattern = os.path.join(root, "endless")
        with open(pattern, "wb") as line:
            line.truncate(ENDLESS_LINE)  # sparse: a gigabyte of NULs, without a CR
        with open(pattern, "rb") as into:
            result = tarvex.run(f"/o:{fl.user_name(os.getuid())}", "-", cwd=root, stdin=into,
                                preexec_fn=limit_address_space)
    fl.expect_report(result, "EOutOfMemory")
    fl.expect(fl.text_before_report(result) == b"", "output before the report", result)


if __name__ == "__main__":
    fl.main({"stdout": stdout, "stdin": stdin, "out_of_memory": out_of_memory,
             "device_output": device_output})
