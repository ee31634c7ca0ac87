"""Running tarvex from the tests, shared by the command-line suite
(tests/cli/driver.py) and the fault tests (tests/faults/faultlib.py): what
each build writes, the time limit, the rule that tells a crash from a
result, skipping, running as another account, small pipes, fixture trees
and memcheck.
"""

import contextlib
import fcntl
import os
import pwd
import re
import shutil
import subprocess
import sys
import termios
from dataclasses import dataclass
from pathlib import Path

# The exit code that CTest counts as skipped (SKIP_RETURN_CODE).
SKIP_CODE = 77

# The exit code of a test whose program crashed or hung, in both suites:
# worse than a wrong result (exit code 1), and told apart from one.
CRASH_CODE = 3

# Generous, because the sanitizer build and Wine run several times slower; a
# run that needs this long has hung.
RUN_TIMEOUT = 60

# valgrind's memcheck as every test runs it: any error or definite or
# indirect leak ends the run with MEMCHECK_CODE.
MEMCHECK_CODE = 99
# Only those kinds are shown: a thread still running as the program ends (a
# read-ahead worker, which nothing waits for) holds memory that memcheck
# takes for possibly lost.
MEMCHECK = ["valgrind", "--quiet", f"--error-exitcode={MEMCHECK_CODE}", "--leak-check=full",
            "--errors-for-leak-kinds=definite,indirect", "--show-leak-kinds=definite,indirect"]
# valgrind before 3.20 knows no openat2 (Linux 5.6): it says so, and fails
# the call with ENOSYS, which the program takes for a system without it.
# That notice is valgrind's own.
_UNKNOWN_OPENAT2 = re.compile(
    rb"--\d+-- WARNING: unhandled amd64-linux syscall: 437\n(?:--\d+-- [^\n]*\n){4}")


def without_memcheck_notes(text):
    """What memcheck wrote, less its notices of system calls it cannot run."""
    return _UNKNOWN_OPENAT2.sub(b"", text)


class Skipped(Exception):
    """The case cannot be arranged on this machine."""


class Crashed(Exception):
    """The program crashed or hung: worse than a wrong result."""


@dataclass(frozen=True)
class Target:
    """What one build writes: its line end, and whether its messages and its
    last-resort report go to standard error (else to standard output)."""
    name: str
    line_end: bytes
    messages_on_stderr: bool


TARGETS = {
    "posix": Target("posix", b"\n", True),
    "windows": Target("windows", b"\r\n", False),
}

MESSAGE_START = b"tarvex: "
REPORT_START = b"Exception "
# The /v summary, which goes to standard error under /0.
SUMMARY = re.compile(rb"\d+ files and directories scanned, \d+ matches \(\d+%\)")


@dataclass
class Result:
    code: int
    out: bytes
    err: bytes

    def __repr__(self):
        out = self.out if self.out is None or len(self.out) < 400 else self.out[-400:]
        return f"exit {self.code}, stdout {out!r}, stderr {self.err[-400:]!r}"


def only_messages(err, target):
    """Whether standard error holds nothing but tarvex's message lines and,
    last, its report (whose first line ends with the line end too)."""
    lines = err.split(target.line_end)
    if lines[-1] != b"":
        return False
    lines = lines[:-1]
    for i, line in enumerate(lines):
        if line.startswith(REPORT_START):
            return len(lines) - i <= 2
        if not line.startswith(MESSAGE_START) and not SUMMARY.fullmatch(line):
            return False
    return True


def crash_reason(result, target):
    """Why a run counts as a crash, or None. The one rule of every test:
    death by a signal, an exit code above 125 (a shell's "killed" or "not
    run"), a sanitizer's or the C++ run time's last words, Wine's report of
    an unhandled exception; and, on POSIX, anything on standard error but
    tarvex's messages and report. Under Wine standard error also carries
    Wine's own notes, which say nothing about tarvex."""
    err = result.err or b""
    if result.code < 0:
        return f"killed by signal {-result.code}"
    if result.code > 125:
        return f"exit code {result.code}"
    if b"Sanitizer" in err or b"runtime error:" in err:
        return "sanitizer report"
    if b"terminate called" in err:
        return "std::terminate: an exception found no handler"
    if target.name == "windows":
        return "unhandled exception under Wine" if b"Unhandled" in err else None
    if err and not only_messages(err, target):
        return "standard error holds more than messages"
    return None


def expect_no_crash(result, target):
    """Returns the result, or raises Crashed when crash_reason finds that the
    run crashed."""
    reason = crash_reason(result, target)
    if reason is not None:
        raise Crashed(f"{reason}: {result}")
    return result


def finish(process, input_bytes=None, timeout=RUN_TIMEOUT):
    """Waits for a process that runs in a session of its own, feeding it
    input_bytes; one that outlives the timeout is killed with everything it
    started, and counts as hung."""
    try:
        out, err = process.communicate(input_bytes, timeout=timeout)
    except subprocess.TimeoutExpired:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, 9)
        process.communicate()
        raise Crashed(f"{process.args} hung: no end after {timeout} s") from None
    return Result(process.returncode, out or b"", err or b"")


def start(command, **popen):
    """Starts a run in a session of its own, so that a hang can be killed
    whole (a Wine loader, a shell pipeline)."""
    popen.setdefault("stdin", subprocess.DEVNULL)
    popen.setdefault("stdout", subprocess.PIPE)
    popen.setdefault("stderr", subprocess.PIPE)
    return subprocess.Popen(command, start_new_session=True, **popen)


def run(command, timeout=RUN_TIMEOUT, input_bytes=None, **popen):
    """Runs a command to its end and returns its Result."""
    if input_bytes is not None:
        popen["stdin"] = subprocess.PIPE
    return finish(start(command, **popen), input_bytes, timeout)


def is_root():
    return os.geteuid() == 0


def unused_uid():
    """A user id that no account has: the owner of an orphaned entry."""
    uid = 2_000_000
    while True:
        try:
            pwd.getpwuid(uid)
        except KeyError:
            return uid
        uid += 1


def as_account(account, *paths):
    """The command prefix that runs a program as `account`, for whom file
    modes count: nothing when we are not root (we are bound already), setpriv
    when we are. Skips when that cannot be arranged, or when the account
    cannot reach every one of `paths`."""
    if not is_root():
        return []
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        raise Skipped("running as root and setpriv (util-linux) is not installed")
    try:
        entry = pwd.getpwnam(account)
    except KeyError:
        raise Skipped(f"running as root and there is no account {account}") from None
    prefix = [setpriv, f"--reuid={entry.pw_uid}", f"--regid={entry.pw_gid}", "--clear-groups"]
    probe = [*prefix, "sh", "-c", 'for p; do test -x "$p" || exit 1; done', "probe", *paths]
    if subprocess.run(probe, stderr=subprocess.DEVNULL).returncode != 0:
        raise Skipped(f"{account} cannot reach {' '.join(map(str, paths))}")
    return prefix


def small_pipe():
    """A pipe with the smallest buffer the system grants, so that a writer
    blocks after a few kilobytes."""
    read_end, write_end = os.pipe()
    with contextlib.suppress(OSError):
        fcntl.fcntl(write_end, getattr(fcntl, "F_SETPIPE_SZ", 1031), 4096)
    return read_end, write_end


def queued_bytes(fd):
    """The bytes waiting in a pipe to be read."""
    return int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4), sys.byteorder)


def make_entry(root, path):
    """Makes root/path, and its parents as needed: a path ending in "/" is a
    directory, any other an empty file. Returns the full path."""
    full = Path(root) / path
    if path.endswith("/"):
        full.mkdir(parents=True, exist_ok=True)
    else:
        full.parent.mkdir(parents=True, exist_ok=True)
        full.touch()
    return full


def make_tree(root, paths):
    for path in paths:
        make_entry(root, path)
