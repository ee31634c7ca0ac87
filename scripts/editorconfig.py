#!/usr/bin/env python3
"""Checks the tracked files against the rules of .editorconfig: the charset,
the line end, the final newline, trailing whitespace and the indent style.

    scripts/editorconfig.py [FILE...]    the tracked files when none is named

indent_size is not checked line by line: continuation lines align with
their opening bracket, not with a step of the indent (flake8 and
clang-format check the indentation of their languages). A glob this check
cannot read, or a rule it does not know, is an error rather than a rule
left unchecked. Exit code 0 when every file keeps its rules, 1 otherwise.
"""

import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# The values each rule is checked for; indent_size takes any.
KNOWN = {"charset": {"utf-8"}, "end_of_line": {"lf"}, "insert_final_newline": {"true", "false"},
         "trim_trailing_whitespace": {"true", "false"}, "indent_style": {"space", "tab"},
         "indent_size": None}


def glob_pattern(glob):
    """The regular expression of an EditorConfig glob, matched against a path
    from the top of the tree. A glob without a slash matches a file's name in
    any directory."""
    out = ""
    i = 0
    while i < len(glob):
        if glob.startswith("**", i):
            out += ".*"
            i += 2
            continue
        char = glob[i]
        if char == "*":
            out += "[^/]*"
        elif char == "?":
            out += "[^/]"
        elif char == "{" and "}" in glob[i:]:
            end = glob.index("}", i)
            out += "(?:" + "|".join(map(re.escape, glob[i + 1:end].split(","))) + ")"
            i = end
        elif char in "[]{}":
            raise SystemExit(f".editorconfig: cannot read the glob [{glob}]")
        else:
            out += re.escape(char)
        i += 1
    if "/" not in glob:
        return re.compile(f"(?:.*/)?{out}")
    return re.compile(out.lstrip("/"))


def sections(text):
    """The (pattern, properties) of each section, in the file's order."""
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        line = line.strip()
        if not line or line.startswith(("#", ";")):
            continue
        if line.startswith("[") and line.endswith("]"):
            found.append((glob_pattern(line[1:-1]), {}))
        elif "=" in line:
            key, value = (part.strip().lower() for part in line.split("=", 1))
            if key == "root" and not found:
                continue
            checked = key in KNOWN and (value == "unset" or KNOWN[key] is None or
                                        value in KNOWN[key])
            if not checked:
                raise SystemExit(f".editorconfig:{number}: no check for {key} = {value}")
            found[-1][1][key] = value
        else:
            raise SystemExit(f".editorconfig:{number}: cannot read {line!r}")
    return found


def rules_of(path, rules):
    """The properties that apply to `path`: later sections win, and "unset"
    takes a property away."""
    applied = {}
    for pattern, properties in rules:
        if pattern.fullmatch(path):
            applied.update(properties)
    return {key: value for key, value in applied.items() if value != "unset"}


def faults(data, rules):
    """What in the bytes of one file breaks its rules."""
    found = []
    if rules.get("charset") == "utf-8":
        try:
            data.decode("utf-8")
        except UnicodeDecodeError as error:
            found.append(f"not UTF-8 at byte {error.start}")
    if rules.get("end_of_line") == "lf" and b"\r" in data:
        line = data[:data.index(b"\r")].count(b"\n") + 1
        found.append(f"a CR on line {line}")
    if rules.get("insert_final_newline") == "true" and data and not data.endswith(b"\n"):
        found.append("no newline at the end")
    for number, line in enumerate(data.split(b"\n"), 1):
        line = line.removesuffix(b"\r")
        if rules.get("trim_trailing_whitespace") == "true" and line != line.rstrip(b" \t"):
            found.append(f"trailing whitespace on line {number}")
        indent = line[:len(line) - len(line.lstrip(b" \t"))]
        if rules.get("indent_style") == "space" and b"\t" in indent:
            found.append(f"a tab in the indentation of line {number}")
        if rules.get("indent_style") == "tab" and indent.startswith(b" "):
            found.append(f"spaces in the indentation of line {number}")
    return found


def tracked_text_files():
    """The tracked files that git holds as text, by the path from the top."""
    listing = subprocess.run(["git", "ls-files", "--eol"], cwd=ROOT, check=True,
                             capture_output=True, text=True).stdout
    files = []
    for line in listing.splitlines():
        info, path = line.split("\t", 1)
        if not info.startswith("i/-text"):
            files.append(path)
    return files


def main():
    rules = sections((ROOT / ".editorconfig").read_text())
    paths = sys.argv[1:] or tracked_text_files()
    failed = 0
    for path in paths:
        full = ROOT / path
        if not full.is_file():
            continue
        for fault in faults(full.read_bytes(), rules_of(path, rules)):
            print(f"{path}: {fault}")
            failed += 1
    if failed:
        print(f"editorconfig: {failed} findings", file=sys.stderr)
        return 1
    print(f"editorconfig: {len(paths)} files, no findings")
    return 0


if __name__ == "__main__":
    sys.exit(main())
