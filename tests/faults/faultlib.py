"""Shared pieces of the fault tests: running tarvex under a time limit, the
checks that every run must pass whatever the fault, and real trees to run it
on.

A driver script defines its groups of cases and hands them to main(); CTest
runs one group per test as `python3 <script> [--wine <loader>] <tarvex> <group>`.
"""

import argparse
import contextlib
import fcntl
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import termios
import time

SKIP_CODE = 77  # SKIP_RETURN_CODE of the CTest tests

# Generous, because the sanitizer build runs several times slower; a run that
# needs this long has hung.
RUN_TIMEOUT = 60

# What ends every line tarvex writes, and where its messages and its
# last-resort report go: CR LF and standard output for the Windows build, LF
# and standard error for the POSIX build. main() sets them for the build under
# test.
LINE_END = b"\n"
MESSAGES_ON_STDERR = True

# The last-resort report, the last line of a run that no routine could save:
# "Exception <class> in module <file> at <8 hex digits>.\n<message>".
REPORT = re.compile(rb"Exception (\w+) in module ([^\n]+) at [0-9A-F]{8}\.\n([^\r\n]*)")
MESSAGE_START = b"tarvex: "


def use_target(windows):
    global LINE_END, MESSAGES_ON_STDERR
    LINE_END = b"\r\n" if windows else b"\n"
    MESSAGES_ON_STDERR = not windows


class Failure(AssertionError):
    pass


class Skipped(Exception):
    pass


class Result:
    def __init__(self, module, code, out, err):
        self.module = module  # the program's file name, which the report names
        self.code = code
        self.out = out
        self.err = err

    def __repr__(self):
        out = self.out if self.out is None or len(self.out) < 400 else self.out[-400:]
        return f"exit {self.code}, stdout {out!r}, stderr {self.err[-400:]!r}"


class Tarvex:
    def __init__(self, path, wine=None):
        self.path = os.path.abspath(path)
        self.module = os.path.basename(self.path).encode()
        self.loader = [wine] if wine else []  # the Windows build runs under Wine

    def command(self, args, prefix=()):
        return [*prefix, *self.loader, self.path, *args]

    def run(self, *args, cwd, prefix=(), timeout=RUN_TIMEOUT, **popen):
        """Runs tarvex to its end and returns its Result. stdout is captured
        unless the caller passes its own. A run that outlives the timeout is
        killed and fails the case."""
        popen.setdefault("stdin", subprocess.DEVNULL)
        popen.setdefault("stdout", subprocess.PIPE)
        command = self.command(args, prefix)
        try:
            done = subprocess.run(command, cwd=cwd, stderr=subprocess.PIPE, timeout=timeout,
                                  **popen)
        except subprocess.TimeoutExpired:
            raise Failure(f"{command} did not end within {timeout} s") from None
        return expect_clean(Result(self.module, done.returncode, done.stdout, done.stderr))


def expect_clean(result):
    """What no fault may cause: death by a signal, an exit code above 125 (a
    shell's "killed" or "not run"), or text on standard error other than
    tarvex's messages and its report, where a crash or a sanitizer report
    would show. The Windows build writes nothing there at all."""
    if result.code < 0 or result.code > 125:
        raise Failure(f"crashed: {result}")
    if result.err and not (MESSAGES_ON_STDERR and _only_messages(result.err)):
        raise Failure(f"wrote on standard error: {result}")
    return result


def _only_messages(err):
    body = err
    match = REPORT.search(err)
    if match is not None:
        if err[match.end():] != LINE_END:
            return False
        body = err[: match.start()]
    return body == b"" or (body.endswith(LINE_END) and all(
        line.startswith(MESSAGE_START) for line in body.split(LINE_END)[:-1]))


def expect(condition, message, result=None):
    if not condition:
        raise Failure(f"{message}: {result}" if result is not None else message)


def lines(out):
    """The lines of an output in which every line ends with the line end."""
    expect(out == b"" or out.endswith(LINE_END),
           f"output does not end with {LINE_END!r}: {out[-200:]!r}")
    return out.split(LINE_END)[:-1]


def message_stream(result):
    """What holds the messages and the report."""
    return result.err if MESSAGES_ON_STDERR else result.out


def _report_match(result):
    text = message_stream(result) or b""
    start = text.rfind(b"Exception ")
    if start < 0 or not text.endswith(LINE_END) or (start > 0 and
                                                     not text[:start].endswith(LINE_END)):
        return None, text
    return REPORT.fullmatch(text[start : -len(LINE_END)]), text[:start]


def report_of(result):
    """(class, message) of the last-resort report that ends the run's
    messages, or None when they do not end in one."""
    match, _ = _report_match(result)
    if match is None:
        return None
    expect(match.group(2) == result.module, f"report names module {match.group(2)!r}", result)
    return match.group(1).decode(), match.group(3).decode()


def expect_report(result, klass, message=None, prefix=None):
    """The run ended in the last-resort report of `klass`, with exit code 1.
    The exception's message must be `message` (the report ends it with a
    full stop), or begin with `prefix`."""
    report = report_of(result)
    expect(report is not None, "no last-resort report at the end", result)
    expect(result.code == 1, "the report must end the run with exit code 1", result)
    expect(report[0] == klass, f"report of {report[0]}, not {klass}", result)
    if message is not None:
        message += "" if message.endswith(".") else "."
        expect(report[1] == message, f"report message {report[1]!r}, not {message!r}", result)
    if prefix is not None:
        expect(report[1].startswith(prefix), f"report message {report[1]!r}", result)


def text_before_report(result):
    """Everything written before the last-resort report that ends the run:
    on the Windows build the output up to it; on the POSIX build standard
    output, followed by the messages of standard error before the report."""
    match, before = _report_match(result)
    expect(match is not None, "no last-resort report at the end", result)
    return result.out + before if MESSAGES_ON_STDERR else before


def output_before_report(result):
    """Standard output as the report found it: the text before the report on
    the Windows build, all of standard output on the POSIX build."""
    match, before = _report_match(result)
    expect(match is not None, "no last-resort report at the end", result)
    return result.out if MESSAGES_ON_STDERR else before


def all_lines(result):
    """The lines of the listing and the messages, the report left out: in
    the order written on the Windows build; on the POSIX build the listing's
    lines, then the messages."""
    if report_of(result) is not None:
        return lines(text_before_report(result))
    if MESSAGES_ON_STDERR:
        return lines(result.out or b"") + lines(result.err)
    return lines(result.out)


def message(text):
    """A message line of tarvex, as it stands in lines()."""
    return b"tarvex: " + (text if isinstance(text, bytes) else text.encode())


def not_found(directory):
    return message(os.fsencode(directory) + b": Directory not found")


class Cases:
    """Runs named cases one after the other and collects their failures, so
    that one failing case does not hide the others."""

    def __init__(self):
        self.failures = []

    @contextlib.contextmanager
    def case(self, name):
        try:
            yield
        except Failure as failure:
            self.failures.append(f"{name}: {failure}")

    def finish(self):
        if self.failures:
            raise Failure("\n".join(self.failures))


# Trees -----------------------------------------------------------------------


def make_tree(root, paths):
    """Creates the entries under root: a path ending in "/" is a directory,
    any other an empty file. Parents come first in `paths`."""
    for path in paths:
        full = os.path.join(root, path)
        if path.endswith("/"):
            os.mkdir(full)
        else:
            os.close(os.open(full, os.O_CREAT | os.O_WRONLY, 0o644))


def make_chain(root, names, file_name):
    """Creates root/names[0]/names[1]/..., with a file `file_name` at every
    level, through directory descriptors, since the deep end can be longer
    than any path the system accepts. Returns the directories' paths."""
    paths = []
    at = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    path = root
    try:
        for name in names:
            os.mkdir(name, dir_fd=at)
            inner = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=at)
            os.close(at)
            at = inner
            path = os.path.join(path, name)
            paths.append(path)
            os.close(os.open(file_name, os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=at))
    finally:
        os.close(at)
    return paths


def _remove_tree(root):
    # Lets the clean-up into directories that a case locked, and through
    # chains deeper than any path: rmtree works by descriptors.
    for dirpath, dirnames, _ in os.walk(root, onerror=lambda error: None):
        for name in dirnames:
            path = os.path.join(dirpath, name)
            if not os.path.islink(path):
                with contextlib.suppress(OSError):
                    os.chmod(path, 0o700)
    shutil.rmtree(root, ignore_errors=True)


@contextlib.contextmanager
def temp_tree(parent=None):
    """A fresh directory that any account may enter, removed afterwards. Its
    path is the real one, as the current directory is reported."""
    root = os.path.realpath(tempfile.mkdtemp(prefix="tvx-fault-", dir=parent))
    os.chmod(root, 0o755)
    try:
        yield root
    finally:
        _remove_tree(root)


def user_name(uid):
    return pwd.getpwuid(uid).pw_name


def is_root():
    return os.geteuid() == 0


def unprivileged_prefix(tarvex, tree):
    """The command prefix that runs tarvex as an account that file
    permissions bind: nothing when we are not root, setpriv to nobody when we
    are. Skips the group when root cannot become nobody, or nobody cannot
    reach the program or the tree."""
    if not is_root():
        return []
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        raise Skipped("running as root and setpriv (util-linux) is not installed")
    try:
        pwd.getpwnam("nobody")
    except KeyError:
        raise Skipped("running as root and there is no account nobody") from None
    prefix = [setpriv, "--reuid=nobody", "--regid=65534", "--clear-groups"]
    probe = [*prefix, "sh", "-c", 'test -x "$0" && test -x "$1"', tarvex.path, tree]
    if subprocess.run(probe, stderr=subprocess.DEVNULL).returncode != 0:
        raise Skipped(f"nobody cannot run {tarvex.path} in {tree}")
    return prefix


# Pipes -----------------------------------------------------------------------


def small_pipe():
    """A pipe with the smallest buffer the system grants, so that a writer
    blocks after a few kilobytes."""
    read_end, write_end = os.pipe()
    with contextlib.suppress(OSError):
        fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 4096)
    return read_end, write_end


def queued_bytes(read_end):
    return int.from_bytes(fcntl.ioctl(read_end, termios.FIONREAD, b"\0" * 4), sys.byteorder)


def wait_until_full(read_end, process, timeout=RUN_TIMEOUT):
    """Waits until the writer has filled the pipe, so that it is blocked in a
    write (or about to be) and cannot get further before we read."""
    size = fcntl.fcntl(read_end, fcntl.F_GETPIPE_SZ)
    deadline = time.monotonic() + timeout
    while queued_bytes(read_end) < size - 256:
        if process.poll() is not None:
            raise Failure(f"tarvex ended (exit {process.returncode}) before it filled the pipe")
        if time.monotonic() > deadline:
            raise Failure("tarvex did not fill the pipe in time")
        time.sleep(0.01)


def read_all(read_end, chunk=65536, pause=0.0):
    data = bytearray()
    while True:
        block = os.read(read_end, chunk)
        if not block:
            return bytes(data)
        data += block
        if pause:
            time.sleep(pause)


def finish(tarvex, process, err_file, timeout=RUN_TIMEOUT):
    """Waits for a process started by the caller and checks how it ended."""
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise Failure(f"{process.args} did not end within {timeout} s") from None
    err_file.seek(0)
    return expect_clean(Result(tarvex.module, process.returncode, None, err_file.read()))


def piped_run(tarvex, args, cwd, read, prefix=()):
    """Runs tarvex with standard output on a small pipe, whose reading end
    read(descriptor, process) consumes; its result is the Result's out."""
    read_end, write_end = small_pipe()
    with tempfile.TemporaryFile() as err:
        process = subprocess.Popen(tarvex.command(args, prefix), cwd=cwd,
                                   stdin=subprocess.DEVNULL, stdout=write_end, stderr=err)
        os.close(write_end)
        try:
            out = read(read_end, process)
        finally:
            os.close(read_end)
        result = finish(tarvex, process, err)
    result.out = out
    return result


def blocked_run(tarvex, args, cwd, change, prefix=()):
    """Runs tarvex until it is blocked writing, applies `change`, then reads
    the rest of its output."""

    def read(read_end, process):
        wait_until_full(read_end, process)
        change()
        return read_all(read_end)

    return piped_run(tarvex, args, cwd, read, prefix)


# Entry -----------------------------------------------------------------------


def main(groups):
    """Runs the groups named on the command line against the tarvex given
    first. Exit code 0 when all pass, SKIP_CODE when none could be arranged
    here, 1 on any failure."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", help="the Wine loader that runs a Windows tarvex")
    parser.add_argument("tarvex")
    parser.add_argument("group", nargs="+", choices=groups)
    options = parser.parse_args()
    tarvex = Tarvex(options.tarvex, options.wine)
    use_target(windows=bool(options.wine))
    outcomes = []
    for name in options.group:
        started = time.monotonic()
        try:
            groups[name](tarvex)
            outcomes.append("passed")
            print(f"{name}: passed in {time.monotonic() - started:.1f} s")
        except Skipped as reason:
            outcomes.append("skipped")
            print(f"{name}: skipped: {reason}")
        except Failure as failure:
            outcomes.append("failed")
            print(f"{name}: FAILED\n{failure}")
    if "failed" in outcomes:
        sys.exit(1)
    if "passed" not in outcomes:
        sys.exit(SKIP_CODE)
