"""The vocabulary in which cases.py writes the command-line cases.

A case names the fixture tree it needs, the command line, what standard
input and output are, and the expected output as lines. Expected lines are
templates: {name} stands for a value that the driver knows (the fixture's
directory as the target prints it, the separator, the user, ...) or that the
case supplies; a value may be a literal or a regular expression (Re).
"""

from dataclasses import dataclass, field
from typing import Optional

TARGETS = ("posix", "windows")

# Messages ("tarvex: ...") and the last-resort report ("Exception ...") share
# standard output with the listing on Windows and go to standard error on
# POSIX (tests/runlib.py: TARGETS). An expected line is taken for one of them
# by how it begins.
MESSAGE_STARTS = ("tarvex: ", "Exception ")


class ToStdErr(str):
    """A line template that goes where messages go though it is none: the /v
    summary under /0, which keeps standard output for paths alone."""


def is_message(template):
    return isinstance(template, ToStdErr) or template.startswith(MESSAGE_STARTS)


@dataclass(frozen=True)
class Re:
    """A regular expression standing for part of a line."""
    pattern: str


@dataclass(frozen=True)
class PerTarget:
    """A value that differs between the targets."""
    posix: object
    windows: object

    def pick(self, target):
        return getattr(self, target)


@dataclass(frozen=True)
class NameForLength:
    """A value: a name of letters p for a directory right below the fixture's
    directory that makes that directory's path, as the program prints it,
    this many characters long. Fixture entries may name it as a placeholder,
    so that a case reaches a path length whatever the temporary directory."""
    length: int


class AnyOrder:
    """Blocks of lines that follow each other in an order the directory search
    chooses. A block is a line template, a list (lines in this order) or
    another AnyOrder."""

    def __init__(self, *blocks):
        self.blocks = blocks


# Fixture entries. A plain string is a path below the fixture's directory,
# with "/" between its parts: a trailing "/" makes a directory, anything else
# an empty file. Parent directories are made as needed. Placeholders in it
# take the case's values.

@dataclass(frozen=True)
class Owned:
    """An entry chowned to "other" (a named account that is not the current
    user), "orphan" (a uid without a name) or one of the case's accounts; a
    file holds `size` bytes."""
    path: str
    owner: str
    size: int = 0


@dataclass(frozen=True)
class Filled:
    """A file of the current user's that holds `size` bytes."""
    path: str
    size: int


@dataclass(frozen=True)
class Link:
    path: str
    target: str


@dataclass(frozen=True)
class Locked:
    """A directory that cannot be entered (mode 000)."""
    path: str


# Ways of capturing standard output.
CAPTURE = "capture"
MERGED = "merged"       # standard error into the same pipe, as with 2>&1

# Ways of feeding standard input to a case that has some.
PIPE = "pipe"
FILE = "file"


@dataclass
class Case:
    name: str
    args: list
    expect: list = field(default_factory=list)
    code: object = 0  # an exit code, or a PerTarget of them
    tree: list = field(default_factory=list)
    cwd: str = ""
    stdin: Optional[str] = None
    feeds: tuple = (PIPE, FILE)
    stdout: str = CAPTURE
    targets: tuple = TARGETS
    values: dict = field(default_factory=dict)
    # Runs under this Wine prefix instead of the shared one.
    prefix: Optional[str] = None
    # Runs a copy of the program under this file name (".exe" added on Windows).
    program_name: Optional[str] = None
    # When run as root, runs the program as this account, for which file
    # modes still count.
    run_as: Optional[str] = None
    # Removes the start directory once the program has consumed its input.
    remove_start: bool = False
    # Standard error is /dev/full: a message that cannot be shown.
    stderr_full: bool = False
    # A shell command line to run instead of the program alone, with
    # {tarvex} for the program; the expected lines are the pipeline's output.
    shell: Optional[str] = None
    # More environment for the program (values may hold placeholders).
    env: dict = field(default_factory=dict)
    # Windows: runs under this ANSI code page and the OEM code page that goes
    # with it (a Unix locale that Wine takes them from) and reads the output
    # in the OEM one.
    code_page: Optional[int] = None
    # Windows: starts the program with exactly this command line (CreateProcessA)
    # in place of args, which Wine would quote anew.
    command_line: Optional[str] = None
    # What ends the lines of standard output where it is not the target's
    # line end ("\0" under /0; a PerTarget where the targets differ, None
    # for the target's own).
    out_line_end: object = None
    # Account names that exist for the run alone: the program runs in a
    # mount namespace of its own whose /etc/passwd adds them, each with a
    # uid no other account has, and Owned entries may name them.
    accounts: tuple = ()

    def needs_root(self):
        return bool(self.accounts) or any(isinstance(entry, Owned) for entry in self.tree)
