"""Shared pieces of the fault tests: running tarvex under a time limit, the
checks that every run must pass whatever the fault, and real trees to run it
on.

A driver script defines its groups of cases and hands them to main(); CTest
runs one group per test as `python3 <script> [--wine <loader>] <tarvex> <group>`.
"""

import argparse
import contextlib
import fcntl
import functools
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
import runlib  # noqa: E402
from runlib import (RUN_TIMEOUT, SKIP_CODE, Skipped, is_root, make_tree,  # noqa: E402,F401
                    queued_bytes, small_pipe, unused_uid)

# The build under test, which main() sets: what ends its lines (CR LF on
# Windows, LF on POSIX) and whether its messages and its last-resort report
# go to standard error (POSIX) or to standard output (Windows).
TARGET = runlib.TARGETS["posix"]
LINE_END = TARGET.line_end
MESSAGES_ON_STDERR = TARGET.messages_on_stderr

# The last-resort report, the last line of a run that no routine could save:
# "Exception <class> in module <file> at <8 hex digits>.\n<message>".
REPORT = re.compile(rb"Exception (\w+) in module ([^\n]+) at [0-9A-F]{8}\.\n([^\r\n]*)")


def use_target(name):
    global TARGET, LINE_END, MESSAGES_ON_STDERR
    TARGET = runlib.TARGETS[name]
    LINE_END = TARGET.line_end
    MESSAGES_ON_STDERR = TARGET.messages_on_stderr


class Failure(AssertionError):
    pass


class Result(runlib.Result):
    def __init__(self, module, code, out, err):
        super().__init__(code, out, err)
        self.module = module  # the program's file name, which the report names


class Tarvex:
    def __init__(self, path, wine=None):
        self.path = os.path.abspath(path)
        self.module = os.path.basename(self.path).encode()
        self.loader = [wine] if wine else []  # the Windows build runs under Wine

    def command(self, args, prefix=()):
        return [*prefix, *self.loader, self.path, *args]

    def run(self, *args, cwd, prefix=(), timeout=RUN_TIMEOUT, dies_of=None, **popen):
        """Runs tarvex to its end and returns its Result. stdout is captured
        unless the caller passes its own. A run that outlives the timeout is
        killed and counts as a crash (runlib.Crashed); so does one that a
        signal ended, unless it is `dies_of` (expect_clean)."""
        done = runlib.run(self.command(args, prefix), timeout=timeout, cwd=cwd, **popen)
        return expect_clean(Result(self.module, done.code, done.out, done.err), dies_of)


def expect_clean(result, dies_of=None):
    """No fault may make a run crash: runlib's rule, as for the command-line
    suite. A run that died of the signal `dies_of`, as a POSIX filter dies
    of SIGPIPE, ended as it should; what it left on standard error is for
    the caller to judge."""
    if dies_of is not None and result.code == -dies_of:
        return result
    return runlib.expect_no_crash(result, TARGET)


def died_of(result):
    """The signal that ended the run, or None."""
    return -result.code if result.code < 0 else None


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
    if start < 0 or not text.endswith(LINE_END) or (
            start > 0 and not text[:start].endswith(LINE_END)):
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


def refused(path, error):
    """The message for a directory not entered, or an owner not read, for
    the errno `error`: the system's words."""
    return message(os.fsencode(path) + b": " + os.strerror(error).encode())


class Cases:
    """Runs named cases one after the other and collects their failures and
    crashes, so that one failing case does not hide the others."""

    def __init__(self):
        self.failures = []
        self.crashed = False

    @contextlib.contextmanager
    def case(self, name):
        try:
            yield
        except Failure as failure:
            self.failures.append(f"{name}: {failure}")
        except runlib.Crashed as crash:
            self.failures.append(f"{name}: CRASHED: {crash}")
            self.crashed = True

    def finish(self):
        if self.failures:
            text = "\n".join(self.failures)
            raise runlib.Crashed(text) if self.crashed else Failure(text)


def entry_line(path):
    """The line of an entry in a recursive scan: its path, with a slash after
    a directory; a symbolic link, even to a directory, is not one."""
    is_directory = os.path.isdir(path) and not os.path.islink(path)
    return os.fsencode(path) + (b"/" if is_directory else b"")


def own_entries(directory):
    """The lines that a recursive scan's entry pass of `directory` writes, as
    it is now."""
    return {entry_line(os.path.join(directory, name)) for name in os.listdir(directory)
            if not name.startswith(".")}


# The layer's limits ----------------------------------------------------------


@functools.cache
def layer_limits():
    """The POSIX layer's limits as the build under test has them, each name
    with its values as strings: tests/faults/LayerLimits.cpp prints them, and
    TVX_LAYER_LIMITS names it."""
    helper = os.environ.get("TVX_LAYER_LIMITS")
    if not helper:
        raise Skipped("TVX_LAYER_LIMITS does not name the layer_limits helper")
    done = subprocess.run([helper], capture_output=True, text=True, check=True)
    return {name: values for name, *values in map(str.split, done.stdout.splitlines())}


def kept_listing_bytes():
    """The records that the readers keep beyond a buffer each, to go over a
    large listing again."""
    return int(layer_limits()["kept_listing_bytes"][0])


def wait_until_settled():
    """Waits until the directories changed so far are old enough for their
    listings to be gone over again: past the file systems' time steps, with a
    second to spare."""
    time.sleep(int(layer_limits()["time_steps_seconds"][0]) + 1.1)


def file_system_of(path):
    """(name, exact): the name of the file system that holds `path`, and
    whether its directory times can prove a listing current (only an exact
    one's)."""
    done = subprocess.run(["stat", "-f", "-c", "%t %T", path], capture_output=True, text=True,
                          check=True)
    kind, name = done.stdout.strip().split(" ", 1)
    return name, kind in layer_limits()["exact_file_systems"]


# Trees -----------------------------------------------------------------------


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


# A uid that no account has, negated: every entry whose owner is read; and
# not negated: none. A number, not a name, which never stops the run as an
# unknown account name would.
EVERYONE = "/o:~3999999999"
NO_ONE = "/o:3999999999"


def _remove_tree(root):
    # Lets the clean-up into directories that a case locked; chmod and rm go
    # through chains deeper than any path, and than Python's recursion.
    subprocess.run(["chmod", "-R", "u+rwx", root], check=False, stderr=subprocess.DEVNULL)
    subprocess.run(["rm", "-rf", "--one-file-system", root], check=False)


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


# Runs at the open-file limit are for the plain build only. In the sanitizer
# build, UBSan checks a virtual call on an object of a type it has not met by
# probing the object's memory through a pipe; with every descriptor taken the
# probe fails, and UBSan reports a fault that is not there and ends the run
# with exit code 1, one of tarvex's own.
OPEN_FILE_LIMIT_UNDER_UBSAN = "UBSan's probe of a virtual call needs two free descriptors"


def open_file_limit_testable():
    return not os.environ.get("TVX_SANITIZED")


def unprivileged_prefix(tarvex, tree):
    """The command prefix that runs tarvex as an account that file
    permissions bind (runlib.as_account of nobody)."""
    return runlib.as_account("nobody", tarvex.path, tree)


# Pipes -----------------------------------------------------------------------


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


def finish(tarvex, process, err_file, timeout=RUN_TIMEOUT, dies_of=None):
    """Waits for a process that runlib.start started with standard error in
    err_file, and checks how it ended (expect_clean); a hang is killed as
    runlib kills it."""
    done = runlib.finish(process, timeout=timeout)
    err_file.seek(0)
    return expect_clean(Result(tarvex.module, done.code, None, err_file.read()), dies_of)


def piped_run(tarvex, args, cwd, read, prefix=(), env=None, dies_of=None, **popen):
    """Runs tarvex with standard output on a small pipe, whose reading end
    read(descriptor, process) consumes; its result is the Result's out. `env`
    replaces the environment, as for subprocess, which takes `popen` too;
    `dies_of` as for expect_clean."""
    read_end, write_end = small_pipe()
    with tempfile.TemporaryFile() as err:
        process = runlib.start(tarvex.command(args, prefix), cwd=cwd, env=env, stdout=write_end,
                               stderr=err, **popen)
        os.close(write_end)
        try:
            out = read(read_end, process)
        finally:
            os.close(read_end)
            # Also when the reader gave up: a run that ended early may have
            # crashed, which counts before what the reader missed.
            result = finish(tarvex, process, err, dies_of=dies_of)
    result.out = out
    return result


def blocked_run(tarvex, args, cwd, change, prefix=(), env=None, **popen):
    """Runs tarvex until it is blocked writing, applies `change`, then reads
    the rest of its output."""

    def read(read_end, process):
        wait_until_full(read_end, process)
        change()
        return read_all(read_end)

    return piped_run(tarvex, args, cwd, read, prefix, env, **popen)


def traced_environment():
    """The environment for a run under strace."""
    env = dict(os.environ)
    if os.environ.get("TVX_SANITIZED"):
        # LeakSanitizer cannot stop the threads of a process under ptrace.
        env["ASAN_OPTIONS"] = "detect_leaks=0:" + env.get("ASAN_OPTIONS", "")
    return env


def require_strace():
    if shutil.which("strace") is None:
        raise Skipped("strace is not installed")
    if subprocess.run(["strace", "-qq", "-o", os.devnull, "true"]).returncode != 0:
        raise Skipped("strace cannot trace here (ptrace is not allowed)")


# Entry -----------------------------------------------------------------------


def main(groups):
    """Runs the groups named on the command line against the tarvex given
    first. Exit code 0 when all pass, SKIP_CODE when none could be arranged
    here, 1 on any failure, and runlib.CRASH_CODE when a run crashed or hung,
    as in the command-line suite."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", help="the Wine loader that runs a Windows tarvex")
    parser.add_argument("tarvex")
    parser.add_argument("group", nargs="+", choices=groups)
    options = parser.parse_args()
    tarvex = Tarvex(options.tarvex, options.wine)
    use_target("windows" if options.wine else "posix")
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
        except runlib.Crashed as crash:
            outcomes.append("crashed")
            print(f"{name}: CRASHED\n{crash}")
    if "crashed" in outcomes:
        sys.exit(runlib.CRASH_CODE)
    if "failed" in outcomes:
        sys.exit(1)
    if "passed" not in outcomes:
        sys.exit(SKIP_CODE)
