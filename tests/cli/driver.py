#!/usr/bin/env python3
"""Runs one command-line case of cases.py against tarvex and compares the
exact bytes of its standard output, its messages (on standard error on
POSIX) and its exit code.

    driver.py --list TARGET
    driver.py --target TARGET --program FILE [--wine WINE]
              [--win98-prefix DIR] [--locale-dir DIR] [--launcher FILE] CASE

Exit codes: 0 passed, 1 the output or exit code differs, 3 the program
crashed or hung (worse than a difference), 77 the case cannot run here.
"""

import argparse
import contextlib
import os
import pwd
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# The cases are imported from the source tree, which the tests leave as it was.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

import model  # noqa: E402
import runlib  # noqa: E402
from runlib import Crashed, Skipped  # noqa: E402
from cases import CASES  # noqa: E402

PASSED, DIFFERS, CRASHED, SKIPPED = 0, 1, runlib.CRASH_CODE, runlib.SKIP_CODE
MAX_SHOWN = 40  # lines of output shown in the log
PLACEHOLDER = re.compile(r"\{(\w+)\}")
# Characters that keep a name from being its own 8.3 alias.
LONG_NAME_CHARS = set(' "*+,/:;<=>?[\\]|')
# The Unix locales, built into --locale-dir, from which Wine takes these code
# pages (tests/CMakeLists.txt builds them).
CODE_PAGE_LOCALES = {932: "ja_JP.UTF-8", 1251: "ru_RU.UTF-8"}
# The OEM code page, in which the program writes, where it differs from the
# ANSI one.
OEM_CODE_PAGES = {1251: 866}


def variants(case):
    """The CTest tests of a case: one per way of feeding its standard input."""
    if case.stdin is None or len(case.feeds) == 1:
        return [(case.name, case, case.feeds[0])]
    return [(f"{case.name}.{feed}", case, feed) for feed in case.feeds]


def all_variants():
    result = {}
    for case in CASES:
        for name, c, feed in variants(case):
            if name in result:
                raise SystemExit(f"two cases are named {name}")
            result[name] = (c, feed)
    return result


# --- values of the placeholders ---------------------------------------------

def other_uid():
    for name in ("daemon", "nobody"):
        try:
            return pwd.getpwnam(name).pw_uid
        except KeyError:
            pass
    raise Skipped("no account daemon or nobody to own the fixture's other files")


def is_own_short_name(name):
    base, dot, ext = name.partition(".")
    return (0 < len(base) <= 8 and len(ext) <= 3 and "." not in ext
            and (ext or not dot) and not (set(name) & LONG_NAME_CHARS))


def wine_path(real):
    return "Z:" + real.replace("/", "\\")


def short_wine_path(real):
    """The 8.3 form of a path under Wine: a part that is not its own alias
    gets one whose hash we do not predict."""
    parts = [re.escape(p) if is_own_short_name(p) else r"[^\\]+~[^\\]+"
             for p in real.split("/")[1:]]
    return model.Re("Z:" + "".join(r"\\" + p for p in parts))


def placeholder_values(target, root, program):
    user = pwd.getpwuid(os.geteuid()).pw_name
    real = os.path.realpath(root)
    windows = target == "windows"
    values = {
        "root": wine_path(real) if windows else real,
        "root_slashes": "Z:" + real if windows else real,
        "root_no_drive": real,
        "sroot": short_wine_path(real) if windows else real,
        "sep": "\\" if windows else "/",
        "user": user,
        "USER": user.upper(),
        "exe": os.path.basename(program),
        "hex8": model.Re("[0-9A-F]{8}"),
        "orphan_uid": str(runlib.unused_uid()),
    }
    try:
        other = pwd.getpwuid(other_uid()).pw_name
    except Skipped:
        other = None
    values["other"] = "anonymous logon" if windows else other
    return values


def substitute(text, values):
    """A template with literal values put in, for arguments and input."""
    def one(match):
        value = values[match.group(1)]
        if not isinstance(value, str):
            raise SystemExit(f"{match.group(0)} is no literal value")
        return value
    return PLACEHOLDER.sub(one, text)


def line_regex(template, values):
    parts = []
    pos = 0
    for match in PLACEHOLDER.finditer(template):
        parts.append(re.escape(template[pos:match.start()]))
        value = values[match.group(1)]
        parts.append(value.pattern if isinstance(value, model.Re) else re.escape(value))
        pos = match.end()
    parts.append(re.escape(template[pos:]))
    return re.compile("".join(parts), re.DOTALL)


# --- expected output ----------------------------------------------------------

class Line:
    def __init__(self, template, values):
        self.template = template
        self.regex = line_regex(template, values)


class Seq:
    def __init__(self, items):
        self.items = items


class Any:
    def __init__(self, blocks):
        self.blocks = blocks


def for_target(item, target):
    if isinstance(item, model.PerTarget):
        return for_target(item.pick(target), target)
    if isinstance(item, list):
        return [for_target(i, target) for i in item]
    if isinstance(item, model.AnyOrder):
        return model.AnyOrder(*(for_target(b, target) for b in item.blocks))
    return item


def compile_expect(item, values):
    if isinstance(item, str):
        return Line(item, values)
    if isinstance(item, list):
        return Seq([compile_expect(i, values) for i in item])
    if isinstance(item, model.AnyOrder):
        return Any([compile_expect(b, values) for b in item.blocks])
    raise SystemExit(f"cannot expect {item!r}")


def ends(item, lines, i):
    """Every position at which a match of item that starts at line i can end."""
    if isinstance(item, Line):
        if i < len(lines) and item.regex.fullmatch(lines[i]):
            yield i + 1
    elif isinstance(item, Seq):
        yield from seq_ends(item.items, lines, i)
    else:
        yield from any_ends(item.blocks, lines, i)


def seq_ends(items, lines, i):
    if not items:
        yield i
        return
    for j in ends(items[0], lines, i):
        yield from seq_ends(items[1:], lines, j)


def any_ends(blocks, lines, i):
    if not blocks:
        yield i
        return
    for k, block in enumerate(blocks):
        for j in ends(block, lines, i):
            yield from any_ends(blocks[:k] + blocks[k + 1:], lines, j)


def matches(expect, lines):
    return any(end == len(lines) for end in ends(expect, lines, 0))


def describe(item, depth=0):
    pad = "  " * depth
    if isinstance(item, Line):
        return [pad + repr(item.template)]
    if isinstance(item, Seq):
        return [line for i in item.items for line in describe(i, depth)]
    out = [pad + "in any order:"]
    for block in item.blocks:
        out += describe(block, depth + 1)
        if isinstance(block, Seq):
            out.append(pad + "  --")
    return out


def split_lines(data, line_end, encoding):
    """The lines of the output and the bytes after its last line end."""
    text = data.decode(encoding, errors="backslashreplace")
    lines = text.split(line_end)
    return lines[:-1], lines[-1]


def select_lines(item, keep):
    """The expectation with only the line templates that `keep` accepts;
    blocks left empty go (many empty blocks in any order would make the
    matcher try every order of nothing)."""
    if isinstance(item, str):
        return item if keep(item) else []
    parts = [select_lines(i, keep) for i in (item if isinstance(item, list) else item.blocks)]
    parts = [p for p in parts if p != []]
    if isinstance(item, list) or not parts:
        return parts
    return model.AnyOrder(*parts)


def split_at_line_ends(item, line_end):
    """A template that holds the target's line end stands for several lines:
    the report's LF inside it splits it on POSIX."""
    if isinstance(item, str):
        parts = item.split(line_end)
        return parts[0] if len(parts) == 1 else parts
    if isinstance(item, list):
        return [split_at_line_ends(i, line_end) for i in item]
    return model.AnyOrder(*(split_at_line_ends(b, line_end) for b in item.blocks))


def expected_streams(case, target):
    """The expected lines of standard output and of standard error (None
    where standard error is not looked at)."""
    expect = for_target(case.expect, target)
    if case.shell or not runlib.TARGETS[target].messages_on_stderr:
        return expect, None
    if case.stdout == model.MERGED:
        return expect, []
    return (select_lines(expect, lambda t: not model.is_message(t)),
            select_lines(expect, model.is_message))


# --- fixture ------------------------------------------------------------------

def name_for_length(value, values):
    """The name that a NameForLength value stands for."""
    room = value.length - len(values["root"]) - 1
    if not 0 < room <= 255:
        raise Skipped(f"no name below {values['root']} makes a path of {value.length} characters")
    return "p" * room


def account_uids(accounts):
    """A uid for each of the case's own accounts: none that an account has,
    nor the orphan's."""
    uids = {}
    uid = int(runlib.unused_uid())
    for name in accounts:
        uid += 1
        while uid_has_account(uid):
            uid += 1
        uids[name] = uid
    return uids


def uid_has_account(uid):
    try:
        pwd.getpwuid(uid)
        return True
    except KeyError:
        return False


def owner_uid(owner, accounts):
    if owner == "orphan":
        return runlib.unused_uid()
    if owner in accounts:
        return accounts[owner]
    return other_uid()


def filled(path, size):
    path.write_bytes(b"x" * size)
    return path


def build_tree(root, tree, values, accounts):
    """Makes the entries; returns the directories locked last, so that their
    content could still be made."""
    locked = []
    for entry in tree:
        if isinstance(entry, str):
            runlib.make_entry(root, substitute(entry, values))
        elif isinstance(entry, model.Filled):
            filled(runlib.make_entry(root, entry.path), entry.size)
        elif isinstance(entry, model.Owned):
            path = runlib.make_entry(root, entry.path)
            if entry.size:
                filled(path, entry.size)
            os.lchown(path, owner_uid(entry.owner, accounts), -1)
        elif isinstance(entry, model.Link):
            (root / entry.path).parent.mkdir(parents=True, exist_ok=True)
            os.symlink(entry.target, root / entry.path)
        elif isinstance(entry, model.Locked):
            locked.append(runlib.make_entry(root, entry.path))
    for directory in locked:
        directory.chmod(0)
    return locked


# --- running the program --------------------------------------------------------

class Runner:
    def __init__(self, opts, case, feed, work):
        self.opts = opts
        self.case = case
        self.feed = feed
        self.work = work
        self.windows = opts.target == "windows"
        # valgrind runs a program some twenty times slower.
        self.timeout = runlib.RUN_TIMEOUT * (5 if opts.memcheck else 1)
        self.env = dict(os.environ)
        if case.prefix:
            self.env["WINEPREFIX"] = opts.win98_prefix
        if case.code_page:
            self.env["LOCPATH"] = opts.locale_dir
            self.env["LC_ALL"] = CODE_PAGE_LOCALES[case.code_page]

    def command(self, program, args, values, accounts):
        if self.case.command_line is not None:
            line = args[0].encode("latin-1").hex()
            program, args = self.opts.launcher, [wine_path(program), line]
        cmd = ([self.opts.wine, program] if self.windows else [program]) + args
        if self.opts.memcheck:
            cmd = runlib.MEMCHECK + cmd
        if self.case.shell:
            values = dict(values, tarvex=shlex.join(cmd))
            cmd = ["sh", "-c", substitute(self.case.shell, values)]
        elif self.case.run_as:
            cmd = runlib.as_account(self.case.run_as, program, self.work) + cmd
        if accounts:
            cmd = self.with_accounts(accounts) + cmd
        return cmd

    def with_accounts(self, accounts):
        """The command prefix that runs a program where /etc/passwd holds the
        case's accounts too."""
        passwd = self.work / "passwd"
        lines = [f"{name}:x:{uid}:{uid}::/nonexistent:/usr/sbin/nologin\n"
                 for name, uid in accounts.items()]
        passwd.write_text(Path("/etc/passwd").read_text() + "".join(lines))
        return ["unshare", "--mount", "--", "sh", "-c",
                'mount --bind "$0" /etc/passwd && exec "$@"', str(passwd)]

    def start(self, cmd, cwd, stdin, stdout, stderr=subprocess.PIPE):
        return runlib.start(cmd, cwd=cwd, env=self.env, stdin=stdin, stdout=stdout,
                            stderr=stderr)

    def finish(self, proc, input_bytes=None):
        result = runlib.finish(proc, input_bytes, self.timeout)
        if self.opts.memcheck:
            result.err = runlib.without_memcheck_notes(result.err)
        return result

    def stdin_source(self, data, resources):
        """What the program's standard input is, and the bytes still to be
        written into it."""
        if data is None:
            return subprocess.DEVNULL, None
        if self.feed == model.FILE:
            path = self.work / "stdin"
            path.write_bytes(data)
            return resources.enter_context(open(path, "rb")), None
        return subprocess.PIPE, data

    def run(self, cmd, cwd, data):
        if self.case.remove_start:
            return self.run_removing_start(cmd, cwd, data)
        with contextlib.ExitStack() as resources:
            stdin, input_bytes = self.stdin_source(data, resources)
            stderr = subprocess.PIPE
            if self.case.stderr_full:
                stderr = resources.enter_context(open("/dev/full", "wb"))
            stdout = subprocess.PIPE
            if self.case.stdout == model.MERGED:
                stderr = subprocess.STDOUT
            proc = self.start(cmd, cwd, stdin, stdout, stderr)
            # The program has its own copies of the descriptors.
            resources.close()
            return self.finish(proc, input_bytes)

    def run_removing_start(self, cmd, cwd, data):
        """The program records its start directory before it reads standard
        input, so once the input is consumed the directory can go."""
        merged = self.case.stdout == model.MERGED
        proc = self.start(cmd, cwd, subprocess.PIPE, subprocess.PIPE,
                          subprocess.STDOUT if merged else subprocess.PIPE)
        proc.stdin.write(data)
        proc.stdin.flush()
        deadline = time.monotonic() + self.timeout
        while runlib.queued_bytes(proc.stdin.fileno()) and time.monotonic() < deadline:
            time.sleep(0.01)
        os.rmdir(cwd)
        return self.finish(proc)


# --- checking -----------------------------------------------------------------

def check_lines(name, data, expect, values, line_end, encoding, problems):
    """Compares one stream's lines with the expected ones and shows them."""
    expect = compile_expect(split_at_line_ends(expect, line_end), values)
    lines, rest = split_lines(data, line_end, encoding)
    if rest:
        problems.append(f"{name} does not end with its line end: {rest[-200:]!r}")
    if not matches(expect, lines):
        problems.append(f"{name} differs")
        print(f"expected on {name}:")
        print("\n".join("  " + d for d in describe(expect)))
    print(f"{name}:")
    print("\n".join("  " + repr(line) for line in lines[:MAX_SHOWN]) or "  (none)")
    if len(lines) > MAX_SHOWN:
        print(f"  ... {len(lines) - MAX_SHOWN} more")
    if rest:
        print(f"  then without a line end: {rest[-200:]!r}")


def check(case, run, values, target):
    problems = []
    line_end = runlib.TARGETS[target].line_end.decode()
    code_page = OEM_CODE_PAGES.get(case.code_page, case.code_page)
    encoding = f"cp{code_page}" if code_page else "latin-1"
    print(f"exit code {run.code}")
    code = for_target(case.code, target)
    if run.code != code:
        problems.append(f"exit code {run.code}, expected {code}")
    out_expect, err_expect = expected_streams(case, target)
    out_line_end = for_target(case.out_line_end, target) or line_end
    check_lines("standard output", run.out, out_expect, values, out_line_end, encoding, problems)
    if err_expect is not None and not case.stderr_full:
        check_lines("standard error", run.err, err_expect, values, line_end, encoding,
                    problems)
    return problems


def requirements(case, opts):
    if opts.target not in case.targets:
        raise Skipped(f"the case is for {', '.join(case.targets)} only")
    if case.needs_root() and os.geteuid() != 0:
        raise Skipped("needs root to give fixture files other owners")
    if case.run_as and os.geteuid() == 0 and not shutil.which("setpriv"):
        raise Skipped("needs setpriv to run as another account")
    if case.prefix and not opts.win98_prefix:
        raise Skipped("needs --win98-prefix")
    if case.code_page:
        locale = CODE_PAGE_LOCALES[case.code_page]
        if not opts.locale_dir or not os.path.isdir(os.path.join(opts.locale_dir, locale)):
            raise Skipped(f"needs the locale {locale} in --locale-dir")
    if case.command_line is not None and not opts.launcher:
        raise Skipped("needs --launcher")
    if case.accounts and (not shutil.which("unshare") or subprocess.run(
            ["unshare", "--mount", "true"], stderr=subprocess.DEVNULL).returncode != 0):
        raise Skipped("needs a mount namespace of its own (unshare) for its accounts")


def run_case(case, feed, opts):
    requirements(case, opts)
    work = Path(tempfile.mkdtemp(prefix=""))
    locked = []
    try:
        work.chmod(0o755)
        root = work / "fx"
        root.mkdir()
        program = os.path.abspath(opts.program)
        if case.program_name:
            program = str(work / (case.program_name + (".exe" if opts.target == "windows" else "")))
            shutil.copy2(opts.program, program)
        values = placeholder_values(opts.target, root, program)
        values.update({k: for_target(v, opts.target) for k, v in case.values.items()})
        values.update({k: name_for_length(v, values) for k, v in values.items()
                       if isinstance(v, model.NameForLength)})
        accounts = account_uids(case.accounts)
        locked = build_tree(root, case.tree, values, accounts)
        args = [substitute(a, values) for a in case.args]
        if case.command_line is not None:
            args = [substitute(case.command_line, values)]
        data = None if case.stdin is None else substitute(case.stdin, values).encode("latin-1")
        cwd = root / case.cwd
        cwd.mkdir(parents=True, exist_ok=True)
        runner = Runner(opts, case, feed, work)
        runner.env.update({k: substitute(v, values) for k, v in case.env.items()})
        cmd = runner.command(program, args, values, accounts)
        print("running:", " ".join(repr(c) for c in cmd))
        print("in:", cwd, f"(standard input by {feed})" if data is not None else "")
        run = runner.run(cmd, cwd, data)
        try:
            runlib.expect_no_crash(run, runlib.TARGETS[opts.target])
        except Crashed:
            print("stdout:", run.out[-2000:])
            print("stderr:", run.err[-2000:])
            raise
        problems = check(case, run, values, opts.target)
    finally:
        for directory in locked:
            directory.chmod(0o755)
        shutil.rmtree(work, ignore_errors=True)
    for problem in problems:
        print("FAIL:", problem)
    if problems and run.err:
        print("stderr:", run.err[-2000:])
    return DIFFERS if problems else PASSED


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", metavar="TARGET", choices=model.TARGETS)
    parser.add_argument("--target", choices=model.TARGETS)
    parser.add_argument("--program")
    parser.add_argument("--wine")
    parser.add_argument("--win98-prefix")
    parser.add_argument("--locale-dir", help="where the locales of CODE_PAGE_LOCALES are built")
    parser.add_argument("--launcher",
                        help="a program that starts another with an exact command line")
    parser.add_argument("--memcheck", action="store_true",
                        help="run the program under valgrind's memcheck")
    parser.add_argument("case", nargs="?")
    return parser.parse_args()


def main():
    opts = parse_args()
    cases = all_variants()
    if opts.list:
        for name, (case, _) in cases.items():
            if opts.list in case.targets:
                print(name, case.prefix or "-")
        return PASSED
    if opts.case not in cases or not opts.program or not opts.target:
        raise SystemExit(f"usage: {sys.argv[0]} --target T --program FILE CASE")
    if opts.target == "windows" and not opts.wine:
        raise SystemExit("--wine is needed for the windows target")
    case, feed = cases[opts.case]
    sys.setrecursionlimit(10000)
    try:
        return run_case(case, feed, opts)
    except Skipped as skip:
        print("SKIP:", skip)
        return SKIPPED
    except Crashed as crash:
        print("CRASH:", crash)
        return CRASHED


if __name__ == "__main__":
    sys.exit(main())
