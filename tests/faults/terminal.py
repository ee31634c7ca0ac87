"""The status line: drawn on standard error when it is a terminal and
standard output is not, cut to the terminal's width, out of the way of every
message, erased at the end; never anywhere else.

Each run is held up in a write of its listing until it has run for longer
than the first draw waits, so that the status line is due whatever the
machine's speed; the terminal is a pseudo-terminal of the test's own.
"""

import contextlib
import fcntl
import os
import re
import signal
import struct
import tempfile
import termios
import threading
import time

import faultlib as fl

FILE_COUNT = 3000
# Longer than the status line's first draw waits after the start.
HOLD_UP = 0.5
DRAW = re.compile(rb"\r([^\r\n\x1b]*)\x1b\[K")
STATUS = re.compile(rb"(\d+) scanned, (\d+) matches, \d+:\d\d(?: (.*))?")
MISSING = "/tvx-no-such-directory/x"


@contextlib.contextmanager
def terminal(columns):
    """A pseudo-terminal `columns` wide: its two ends, and what is read from
    its master end, complete once the block ends."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    shown = bytearray()

    def read():
        # Held up like a slow reader when the terminal is standard output.
        time.sleep(HOLD_UP)
        with contextlib.suppress(OSError):  # EIO once every slave end is closed
            while block := os.read(master, 4096):
                shown.extend(block)

    reader = threading.Thread(target=read)
    reader.start()
    try:
        yield slave, shown
    finally:
        with contextlib.suppress(OSError):
            os.close(slave)
        reader.join()
        os.close(master)


def held_up(read_end, process):
    fl.wait_until_full(read_end, process)
    time.sleep(HOLD_UP)
    return fl.read_all(read_end)


def run(tarvex, args, cwd, stderr, stdout=None, env=None):
    """A run with standard error on `stderr`; standard output on `stdout`, or
    on a small pipe read only after the hold-up, its bytes the Result's out.
    `env` replaces the environment, as for subprocess."""
    with tempfile.TemporaryFile() as err:
        popen = {"stderr": stderr if stderr is not None else err, "env": env}
        if stdout is not None:
            process = fl.runlib.start(tarvex.command(args), cwd=cwd, stdout=stdout, **popen)
            return fl.finish(tarvex, process, err)
        read_end, write_end = fl.small_pipe()
        process = fl.runlib.start(tarvex.command(args), cwd=cwd, stdout=write_end, **popen)
        os.close(write_end)
        try:
            out = held_up(read_end, process)
        finally:
            os.close(read_end)
            result = fl.finish(tarvex, process, err)
    result.out = out
    return result


def on_terminal(tarvex, args, root, columns, listing_too=False, env=None):
    """A run with standard error on a terminal, and standard output too with
    `listing_too`: its Result and what the terminal was sent."""
    with terminal(columns) as (tty, shown):
        result = run(tarvex, args, root, stderr=tty, stdout=tty if listing_too else None,
                     env=env)
    return result, bytes(shown)


def expect_status_lines(shown, columns, root, result):
    """Every draw is a status line within the width, the counts never go
    back, and the directory is the scan's, cut where the width ends; returns
    the draws."""
    drawn = [text for text in DRAW.findall(shown) if text]
    fl.expect(drawn, f"no status line drawn: {shown!r}", result)
    counts = []
    for text in drawn:
        match = STATUS.fullmatch(text)
        fl.expect(match is not None, f"not a status line: {text!r}", result)
        fl.expect(len(text) <= columns - 1, f"wider than {columns - 1} columns: {text!r}", result)
        directory = match.group(3) or b""
        fl.expect(os.fsencode(root).startswith(directory), f"directory {directory!r}", result)
        counts.append((int(match.group(1)), int(match.group(2))))
    fl.expect(counts == sorted(counts), f"counts go back: {counts}", result)
    fl.expect(counts[-1][0] <= FILE_COUNT, f"counts past the tree: {counts[-1]}", result)
    return drawn


def status_line(tarvex):
    owner = fl.user_name(os.getuid())
    with fl.temp_tree() as root, tempfile.TemporaryFile() as listed:
        fl.make_tree(root, [f"file-{i:05}-{'x' * 30}" for i in range(FILE_COUNT)])
        args = [f"/o:{owner}", root]
        tarvex.run(*args, cwd=root, stdout=listed)
        listed.seek(0)
        whole = listed.read()
        checks = fl.Cases()
        # A narrow terminal shows the counts and the start of the directory,
        # a wide one all of it.
        for columns, shows in ((40, lambda drawn: max(map(len, drawn)) == 39),
                               (300, lambda drawn: drawn[-1].endswith(b" " + os.fsencode(root)))):
            with checks.case(f"{columns} columns"):
                result, shown = on_terminal(tarvex, args, root, columns)
                fl.expect(result.code == 0 and result.out == whole, "the listing", result)
                fl.expect(shown.endswith(b"\r\x1b[K") and b"\n" not in shown,
                          f"not erased at the end: {shown[-120:]!r}", result)
                drawn = expect_status_lines(shown, columns, root, result)
                fl.expect(shows(drawn), f"cut wrongly: {drawn[-1]!r}", result)
        with checks.case("a message"):
            result, shown = on_terminal(tarvex, [*args, MISSING], root, 300)
            message = fl.message(os.path.dirname(MISSING) + "/: Directory not found")
            at = shown.find(message)
            fl.expect(at >= 0, f"no message: {shown!r}", result)
            expect_status_lines(shown[:at], 300, root, result)
            fl.expect(shown[:at].endswith(b"\r\x1b[K"), "the message on the status line",
                      result)
            fl.expect(shown[at + len(message):] == b"\r\n", f"after it: {shown!r}", result)
        with checks.case("standard error a file"):
            result = run(tarvex, args, root, stderr=None)
            fl.expect(result.err == b"" and result.out == whole, "status line in a file", result)
        with checks.case("standard output a terminal too"):
            result, shown = on_terminal(tarvex, args, root, 300, listing_too=True)
            fl.expect(shown.replace(b"\r\n", b"\n") == whole, f"{shown[:200]!r}", result)
        checks.finish()


def ended_while_drawn(tarvex, args, root, end):
    """A run with standard error on a terminal and its listing on a small
    pipe, read after the hold-up until a status line is drawn; then
    end(process, read_end) ends it. Its Result and what the terminal was
    sent."""
    with terminal(300) as (tty, shown), tempfile.TemporaryFile() as err:
        read_end, write_end = fl.small_pipe()
        process = fl.runlib.start(tarvex.command(args), cwd=root, stdout=write_end, stderr=tty)
        os.close(write_end)
        try:
            time.sleep(HOLD_UP)
            # The listing is far longer than what is read here, and the run
            # is held up in a write of it when it is ended.
            while not any(DRAW.findall(bytes(shown))):
                fl.expect(os.read(read_end, 4096), "the listing ended before a status line")
                time.sleep(0.01)
            dies_of = end(process, read_end)
        finally:
            with contextlib.suppress(OSError):
                os.close(read_end)
            result = fl.finish(tarvex, process, err, dies_of=dies_of)
    return result, bytes(shown)


def send(signum):
    def end(process, read_end):
        process.send_signal(signum)
        return signum

    return end


def reader_goes(process, read_end):
    os.close(read_end)
    return signal.SIGPIPE


def ending_signals(tarvex):
    """SIGINT, SIGTERM and SIGHUP, and a reader of the listing that goes,
    while a status line is drawn: the line is erased, and the run dies of
    the signal, so that whoever started it sees so."""
    owner = fl.user_name(os.getuid())
    checks = fl.Cases()
    with fl.temp_tree() as root:
        fl.make_tree(root, [f"file-{i:05}-{'x' * 30}" for i in range(FILE_COUNT)])
        for name, end, signum in [("SIGINT", send(signal.SIGINT), signal.SIGINT),
                                  ("SIGTERM", send(signal.SIGTERM), signal.SIGTERM),
                                  ("SIGHUP", send(signal.SIGHUP), signal.SIGHUP),
                                  ("reader gone", reader_goes, signal.SIGPIPE)]:
            with checks.case(name):
                # Whole paths: the listing is several buffers long.
                result, shown = ended_while_drawn(tarvex, [f"/o:{owner}", "/s", root], root,
                                                  end)
                fl.expect(fl.died_of(result) == signum, f"not ended by {name}", result)
                expect_status_lines(shown, 300, root, result)
                fl.expect(shown.endswith(b"\r\x1b[K") and b"\n" not in shown,
                          f"not erased at the end: {shown[-120:]!r}", result)
        checks.finish()


# Names that a terminal would act on, or cannot show: a window title and a
# clear screen, the one-byte CSI of C1 in UTF-8, a byte of Latin-1.
SHOWN_NAMES = [
    (b"e\x1b]0;owned\x07\x1b[2J", b"e?]0;owned??[2J"),
    (b"csi\xc2\x9b2J", b"csi?2J"),
    (b"lat\xe9n", b"lat?n"),
    (b"r\xc3\xa9sum\xc3\xa9", b"r\xc3\xa9sum\xc3\xa9"),
]


def names_on_terminal(tarvex):
    """A terminal is shown each character of a name that the locale cannot
    print, and each byte of no character in its encoding, as '?', and the
    tab after the owner of /l as a tab; a pipe gets the names' bytes."""
    owner = fl.user_name(os.getuid())
    env = dict(os.environ, LC_ALL="C.UTF-8")
    checks = fl.Cases()
    with fl.temp_tree() as root:
        fl.make_tree(root, [os.fsdecode(name) for name, _ in SHOWN_NAMES])
        # The current directory's entries, by their bare names.
        args = [f"/o:{owner}"]
        with checks.case("standard output a terminal"):
            result, shown = on_terminal(tarvex, args, root, 300, listing_too=True, env=env)
            lines = shown.replace(b"\r\n", b"\n").split(b"\n")
            fl.expect(lines[-1] == b"" and sorted(lines[:-1]) == sorted(s for _, s in SHOWN_NAMES),
                      f"shown {shown!r}", result)
        # The tab between the owner and the name stays a tab.
        with checks.case("standard output a terminal, the owner first"):
            result, shown = on_terminal(tarvex, ["/l", *args], root, 300, listing_too=True,
                                        env=env)
            lines = shown.replace(b"\r\n", b"\n").split(b"\n")
            expected = sorted(os.fsencode(owner) + b"\t" + s for _, s in SHOWN_NAMES)
            fl.expect(lines[-1] == b"" and sorted(lines[:-1]) == expected, f"shown {shown!r}",
                      result)
        with checks.case("standard output a pipe"):
            result = tarvex.run(*args, cwd=root, env=env)
            fl.expect(sorted(fl.lines(result.out)) == sorted(n for n, _ in SHOWN_NAMES),
                      "the names' bytes", result)
        checks.finish()


if __name__ == "__main__":
    fl.main({"status_line": status_line, "ending_signals": ending_signals,
             "names_on_terminal": names_on_terminal})
