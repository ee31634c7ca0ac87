#!/usr/bin/env python3
"""Checks that every file of the program's layers stands on its map, so that
a newcomer finds each file from the map of its folder:

    app/                    a line of the map at the head of app/tarvex.h
                            ("//   app/<file>  what it holds"), and the app/
                            row of CONTRIBUTING.md's layout table
    platform/, rtl/         that folder's row of the layout table
    win32/, win32/windows/  the win32/ row of the layout table
    win32/posix/            the first column of CONTRIBUTING.md's table of
                            the POSIX layer's files

In CONTRIBUTING.md a file is named in backquotes by its name (`Status.h`), by
a glob (`Records.*`) or by its name without the extension (`Security`, for
Security.h and Security.cpp). The head of app/tarvex.h and the POSIX table
name files and nothing else, so a name there that no tracked file answers is
a stale line and a fault too. Every tracked file of the folders counts.

    scripts/maps.py    exit code 0 when every file has its line, 1 otherwise
"""

import fnmatch
import re
import subprocess
import sys
from pathlib import Path, PurePosixPath

ROOT = Path(__file__).resolve().parent.parent
APP_MAP = "app/tarvex.h"
CONTRIBUTING = "CONTRIBUTING.md"
LAYOUT_HEADER = "| where | what |"
POSIX_HEADER = "| file | what it holds |"
QUOTED = re.compile(r"`([^`]+)`")


def tracked(folder):
    """The tracked files directly in the folder, by their names."""
    listing = subprocess.run(["git", "ls-files", "--", folder], cwd=ROOT, check=True,
                             capture_output=True, text=True).stdout
    return [PurePosixPath(path).name for path in listing.splitlines()
            if str(PurePosixPath(path).parent) == folder]


def app_map():
    """The files named by the lines of the map at the head of app/tarvex.h,
    the comment before its first line of code."""
    names = []
    for line in (ROOT / APP_MAP).read_text().splitlines():
        if not line.startswith("//"):
            break
        found = re.match(r"//\s+app/(\S+)", line)
        if found:
            names.append(found.group(1))
    return names


def table_rows(lines, header):
    """The rows of the Markdown table that begins with the header line, each
    as the list of its cells."""
    if header not in lines:
        raise SystemExit(f"{CONTRIBUTING}: no table headed {header}, which maps.py reads")
    start = lines.index(header) + 2
    rows = []
    for line in lines[start:]:
        if not line.startswith("|"):
            break
        rows.append([cell.strip() for cell in line.strip("|").split("|")])
    return rows


def names(quoted_text):
    """The names in backquotes of a stretch of Markdown."""
    return QUOTED.findall(quoted_text)


def named(file, given):
    """Whether a name from a map names the file."""
    return (fnmatch.fnmatchcase(file, given) or
            ("." not in given and PurePosixPath(file).stem == given))


def unnamed(folder, given, where):
    """The faults of a folder whose files the names given should name."""
    return [f"{folder}/{file}: no line in {where}" for file in tracked(folder)
            if not any(named(file, name) for name in given)]


def stale(folder, given, where):
    """The faults of names in a list of files that name no file."""
    files = tracked(folder)
    return [f"{where}: {name} names no file of {folder}/" for name in given
            if not any(named(file, name) for file in files)]


def main():
    lines = (ROOT / CONTRIBUTING).read_text().splitlines()
    layout = {row[0]: names(row[1]) for row in table_rows(lines, LAYOUT_HEADER)}
    posix = [name for row in table_rows(lines, POSIX_HEADER) for name in names(row[0])]
    app = app_map()
    posix_table = f"{CONTRIBUTING}'s table of the POSIX layer"
    faults = unnamed("app", app, f"the map of {APP_MAP}") + stale("app", app, APP_MAP)
    for folder, row in (("app", "app/"), ("platform", "platform/"), ("rtl", "rtl/"),
                        ("win32", "win32/"), ("win32/windows", "win32/")):
        faults += unnamed(folder, layout.get(f"`{row}`", []),
                          f"the {row} row of {CONTRIBUTING}'s layout table")
    faults += unnamed("win32/posix", posix, posix_table) + stale("win32/posix", posix, posix_table)
    for fault in faults:
        print(fault)
    sys.stdout.flush()
    if faults:
        print(f"maps: {len(faults)} findings (the maps: scripts/maps.py)", file=sys.stderr)
        return 1
    print("maps: every file of app/, platform/, rtl/ and win32/ on its map")
    return 0


if __name__ == "__main__":
    sys.exit(main())
