"""The command-line cases of tarvex, as data (see model.py for the terms).

Placeholders the driver fills in: {root} the fixture's directory as the
program prints it, {sroot} its short (8.3) form, {sep} the path separator,
{user} the current user (who owns the fixture) and {USER} in capitals,
{other} the account that owns entries chowned to another user, {exe} the
file name of the program that runs, {hex8} eight hexadecimal digits,
{orphan_uid} the uid without an account that owns orphaned entries.

Without recursion the Windows build prints bare names and the POSIX build
the pattern's directory as written before them; with recursion both print
absolute paths. Helpers build both kinds of line. The order in which a directory
search delivers names is the file system's: where a directory holds more
than one entry the lines come as AnyOrder, and trees that test an order hold
one entry per directory where that order matters.
"""

from model import (AnyOrder, Case, Filled, Link, Locked, MERGED, NameForLength, Owned, PIPE,
                   PerTarget, Re, ToStdErr, is_message)


def under(*parts, directory=False):
    """The line for an entry below the fixture's directory, with recursion."""
    line = "{root}" + "".join("{sep}" + p for p in parts)
    return line + "{sep}" if directory else line


def kept(directory_part, item):
    """Without recursion, the lines for entries that a pattern with this
    directory part found (for a pattern that names a directory, the pattern
    and a separator): the POSIX build keeps the part as written, the Windows
    build writes the bare names. Messages stay as they are; lists, AnyOrder
    and PerTarget are gone through."""
    if isinstance(item, str):
        return item if is_message(item) else PerTarget(posix=directory_part + item, windows=item)
    if isinstance(item, list):
        return [kept(directory_part, i) for i in item]
    if isinstance(item, AnyOrder):
        return AnyOrder(*(kept(directory_part, b) for b in item.blocks))
    return PerTarget(posix=kept(directory_part, item.posix), windows=item.windows)


NO_USERS = "tarvex: No users specified on the command-line, use /? for help"


def summary(scanned, matched, percent):
    return f"{scanned} files and directories scanned, {matched} matches ({percent}%)"


def not_found(directory_part):
    return f"tarvex: {directory_part}: Directory not found"


def refused(path, words):
    """The POSIX build's message for a directory it could not enter, or an
    owner it could not read, for a reason other than its absence."""
    return f"tarvex: {path}: {words}"


def names_nothing(pattern):
    """The POSIX build's warning after the scan of a pattern that names
    nothing; a word that begins with "-" was most likely meant as an option."""
    hint = " (options begin with /, as /s)" if pattern.startswith("-") else ""
    return f"tarvex: {pattern}: No such file or directory{hint}"


def report(klass, message):
    return f"Exception {klass} in module {{exe}} at {{hex8}}.\n{message}."


USAGE = [
    "tarvex v1.1 Copyright (c) 2026 The tarvex authors",
    "",
    "Syntax:  {exe} [/SHORT] [/S] [/V] /O:[~]<user> ... [<files>] ... [-]",
    "",
    "Purpose: Lists all files in <files> being owned by <user>.",
    "",
    "/S     Recurses subdirectories",
    "/SHORT Prints the 8+3 filename aliases instead of the full names",
    "/V     Produce a short summary at the end",
    "",
    "Tilde (~) in front of a user shows all files not belonging to that user.",
    'Giving the filename "-" will read filenames from stdin.',
]
# What --help of the POSIX build writes after the usage screen.
HELP_OPTIONS = [
    "",
    "/0        Ends each name with NUL instead of a line end, also on stdin",
    "/A        Lists names beginning with a dot and enters such directories",
    "/X        Stays on the file system of each pattern's directory",
    "/L        Puts each match's owner and a tab before its line",
    "/C        Counts entries and bytes per owner instead of listing them",
    "/E:<mask> Neither lists nor enters a directory that the mask matches",
    "/O:<uid>  Names an owner by user ID, where no account bears that name",
    "/O:S-...  Names an owner by SID, whether it has an account or not",
    "--help    Shows this screen (as the first argument)",
    "--version Shows the version (as the first argument)",
]
# And what /L, /C and /E do beyond their lines, beside find and fd.
HELP_OWNERS = [
    "",
    "/C wins over /L, and over /0 but for the names that it reads from stdin.",
    "/E:<mask> takes a directory's name, or its full path for a mask with a /.",
    "",
    "Beside find and fd:",
    "  tarvex /L /O:~root /S /srv",
    "    find /srv ! -user root -printf '%u\\t%p\\n'",
    "  tarvex /C /O:root /O:~root /S /srv",
    "    find /srv -printf '%u %s\\n' | awk '{n[$1]++; b[$1]+=$2} END {...}'",
    "  tarvex /E:backup /O:~root /S /srv",
    "    find /srv -name backup -prune -o ! -user root -print",
    "    fd --exclude backup --owner '!root' . /srv",
]
USAGE_NOT_NT = USAGE + [
    "",
    "*** Note: This program requires Windows NT and cannot be run on this system.",
]

CASES = []

# --- options, user list and patterns on the command line ----------------------

# f and d (holding g) in the current directory.
GRAMMAR_TREE = ["f", "d/g"]
TOP_BARE = AnyOrder("d{sep}", "f")
TOP_RECURSIVE = [under("d", "g"), AnyOrder(under("d", directory=True), under("f"))]

for name, args, expect, code in [
    ("no_arguments", [], [NO_USERS], 1),
    ("options_without_user", ["/s", "/v", "f"], [NO_USERS], 1),
    ("user_alone_scans_default", ["/o:{user}"], [TOP_BARE], 0),
    ("capital_options", ["/O:{USER}", "/S"], TOP_RECURSIVE, 0),
    ("capital_short_is_option", ["/o:{user}", "/Short"], [TOP_BARE], 0),
    ("capital_verbose", ["/o:{user}", "/V"], [TOP_BARE, summary(2, 2, 100)], 0),
    ("last_recursion_word_wins", ["/o:{user}", "/s", "d", "/-s"], [kept("d{sep}", "g")], 0),
    ("recursion_after_pattern", ["/o:{user}", "d", "/s"], [under("d", "g")], 0),
    ("last_verbose_word_wins", ["/o:{user}", "/v", "/-V"], [TOP_BARE], 0),
    ("empty_user_is_a_user", ["/o:", "/v"], [summary(2, 0, 0)], 0),
    ("pattern_twice_scanned_twice", ["/o:{user}", "/v", "f", "f"],
     ["f", "f", summary(2, 2, 100)], 0),
    ("user_twice", ["/o:{user}", "/o:{user}", "f"], ["f"], 0),
    # An empty argument is none at all, and the arguments after it still count.
    ("empty_argument_vanishes", ["/o:{user}", "", "/s"], TOP_RECURSIVE, 0),
]:
    CASES.append(Case(f"options.{name}", args, expect, code, tree=GRAMMAR_TREE))

# Words that look like options but are path patterns: the default pattern is
# not added, and each names nothing. They lead to the file-system root, which
# is taken to hold no name that they match.
for name, word in [("sh", "/sh"), ("s_colon", "/s:"), ("dash_s", "-s"), ("o", "/o"),
                   ("double_question", "/??"), ("late_question", "/?")]:
    # The POSIX build says so of a word without wildcards; a colon ends the
    # directory part on Windows.
    posix = [summary(0, 0, 0)] if "?" in word else [names_nothing(word), summary(0, 0, 0)]
    windows = [not_found(word), summary(0, 0, 0)] if word == "/s:" else [summary(0, 0, 0)]
    CASES.append(Case(f"options.pattern_word.{name}", ["/o:{user}", "/v", word],
                      PerTarget(posix=posix, windows=windows), tree=GRAMMAR_TREE))

# A blank inside an argument: the shell's word on POSIX, a quoted stretch of
# the command line on Windows.
CASES.append(Case("options.pattern_with_blank", ["/o:{user}", "My Files{sep}*.doc"],
                  [kept("My Files{sep}", "a.doc")], tree=["My Files/a.doc", "My Files/b.txt"]))

# Only options are lower-cased: on a case-sensitive file system a lowered
# pattern would find nothing.
CASES.append(Case("options.pattern_keeps_its_case", ["/o:{user}", "Cap"], ["Cap"],
                  tree=["Cap"]))

CASES += [
    Case("usage.screen", ["/?"], USAGE),
    Case("usage.ignores_other_arguments", ["/?", "/o:{user}", "/s", "/v", "f"], USAGE,
         tree=GRAMMAR_TREE),
    Case("usage.names_the_program_file", ["/?"], USAGE, program_name="lister"),
    Case("usage.not_nt", ["/?", "/o:{user}"], USAGE_NOT_NT, 2, targets=("windows",),
         prefix="win98"),
    Case("not_nt.run", ["/o:{user}", "f"], ["tarvex: Windows NT is required to run."], 2,
         tree=GRAMMAR_TREE, targets=("windows",), prefix="win98"),
    Case("not_nt.before_user_check", [], ["tarvex: Windows NT is required to run."], 2,
         targets=("windows",), prefix="win98"),
    Case("not_nt.before_reading_input", ["/o:{user}", "-"],
         ["tarvex: Windows NT is required to run."], 2, stdin="f\r\n", feeds=(PIPE,),
         tree=GRAMMAR_TREE, targets=("windows",), prefix="win98"),
]

# --- messages -------------------------------------------------------------------


def directory_part(length):
    """A directory part of this many characters once {sep} is one, in names
    that no file system finds too long: it is missing, not refused."""
    pieces = []
    while length > 0:
        piece = min(length, 100)
        pieces.append("g" * (piece - 1) + "{sep}")
        length -= piece
    return "".join(pieces)


# Directory parts that make messages (the part and ": Directory not found")
# of 4088 and 4089 characters; with "tarvex: " in front, 4088 make a line of
# 4096 characters, the longest there is.
DIR_PART_4088 = directory_part(4088 - len(": Directory not found"))
DIR_PART_4089 = "g" + DIR_PART_4088
CASES += [
    Case("messages.percent_signs", ["/o:{user}", "50%{sep}%s%d%%{sep}a%sb%%"],
         [not_found("50%{sep}%s%d%%{sep}")], tree=["a%sb%%"]),
    Case("messages.longest_line", ["/o:{user}", "-"], [not_found(DIR_PART_4088)],
         stdin=DIR_PART_4088 + "x\r\n", feeds=(PIPE,)),
    # POSIX paths have no practical limit, and so messages about them have none.
    Case("messages.line_too_long", ["/o:{user}", "-"],
         PerTarget(posix=[not_found(DIR_PART_4089)],
                   windows=[report("EConvertError", "Format result longer than 4096 characters")]),
         PerTarget(posix=0, windows=1), stdin=DIR_PART_4089 + "x\r\n", feeds=(PIPE,)),
]

# --- standard input ----------------------------------------------------------------

# Files a and b, and d holding g: a pattern read shows as its own line, the
# empty pattern (with /s) as d's content.
STDIN_TREE = ["a", "b", "d/g"]
for name, args, data, expect in [
    ("crlf_lines", ["/o:{user}", "-"], "a\r\nb\r\n", ["a", "b"]),
    ("cr_alone_ends_line", ["/o:{user}", "-"], "a\rb\r", ["a", "b"]),
    ("empty_line_is_a_pattern", ["/o:{user}", "/s", "-"], "a\r\n\r\nb",
     [under("a"), under("d", "g"), under("b")]),
    # Windows text ends lines at CR only; POSIX text at an LF alone too.
    ("lf", ["/o:{user}", "/v", "-"], "a\nb{sep}x\r\n",
     PerTarget(windows=[not_found("a\nb{sep}"), summary(0, 0, 0)],
               posix=["a", not_found("b{sep}"), summary(1, 1, 100)])),
    ("lf_lines", ["/o:{user}", "-"], "a\nb\n\nd\r\nb",
     PerTarget(windows=["b"], posix=["a", "b", "d{sep}g", "b"])),
    # Ctrl-Z ends Windows text; on POSIX it is a byte of the pattern.
    ("ctrl_z_ends_input", ["/o:{user}", "-"], "a\x1ab\r\n",
     PerTarget(windows=["a"], posix=[names_nothing("a\\x1Ab")])),
    ("ctrl_z_after_lf", ["/o:{user}", "-"], "a\n\x1ab\n",
     PerTarget(windows=[], posix=["a", names_nothing("\\x1Ab")])),
    ("last_line_without_end", ["/o:{user}", "-"], "a\r\nb", ["a", "b"]),
    ("read_once", ["/o:{user}", "-", "-"], "a\r\n", ["a"]),
    ("between_arguments", ["/o:{user}", "b", "-", "b"], "a\r\na\r\n", ["b", "a", "a", "b"]),
    ("empty_input_leaves_default", ["/o:{user}", "-"], "", [AnyOrder("a", "b", "d{sep}")]),
    ("empty_pattern", ["/o:{user}", "/v", "-"], "\r\n", [summary(0, 0, 0)]),
    ("empty_pattern_recursive", ["/o:{user}", "/s", "/v", "-"], "\r\n",
     [under("d", "g"), summary(1, 1, 100)]),
]:
    CASES.append(Case(f"stdin.{name}", args, expect, stdin=data, tree=STDIN_TREE))

# --- end of the run -------------------------------------------------------------------

# Failures of standard output itself are the fault tests' (tests/faults/streams.py).
CASES += [
    # Both streams in one pipe, as with 2>&1: a message comes where it was
    # produced, after the lines before it that standard output still held.
    Case("output.message_keeps_its_place",
         ["/o:{user}", "/v", "a{sep}x.txt", "gone{sep}x.txt", "b{sep}x.txt"],
         [kept("a{sep}", "x.txt"), not_found("gone{sep}"), kept("b{sep}", "x.txt"),
          summary(2, 2, 100)],
         tree=["a/x.txt", "b/x.txt"], stdout=MERGED),
    Case("output.report_keeps_its_place", ["/o:{user}", "{root}{sep}x.txt", "-"],
         [kept("{root}{sep}", "x.txt"), report("EInOutError", "File not found")], 1,
         tree=["x.txt"],
         stdin="nothing\r\n", feeds=(PIPE,), cwd="start", remove_start=True, stdout=MERGED),
    # A message that cannot be shown changes neither the run nor its code.
    Case("output.messages_unwritable", ["/o:{user}", "/v", "gone{sep}x.txt", "x.txt"],
         ["x.txt", summary(1, 1, 100)], tree=["x.txt"], stderr_full=True,
         targets=("posix",)),
    Case("exit.start_directory_removed", ["/o:{user}", "-"],
         PerTarget(posix=[names_nothing("nothing"), report("EInOutError", "File not found")],
                   windows=[report("EInOutError", "File not found")]), 1,
         stdin="nothing\r\n", feeds=(PIPE,), cwd="start", remove_start=True),
]

# --- pipelines, as a POSIX user writes them ------------------------------------------

# The program's output read by other tools: one path per LF-ended line, no
# message among them. Sorting makes the order the directory search's no
# matter.
PIPE_TREE = ["T/a.doc", "T/b.txt", "T/sub/c.doc", "T/sub/d e.txt"]
SORTED_PATHS = [under("T", "a.doc"), under("T", "b.txt"), under("T", "sub", directory=True),
                under("T", "sub", "c.doc"), under("T", "sub", "d e.txt")]
for name, shell, expect in [
    ("xargs", "{tarvex} /o:{user} /s T {root}/gone | LC_ALL=C xargs -d '\\n' ls -d",
     SORTED_PATHS),
    ("grep", "{tarvex} /o:{user} /s T | grep '\\.doc$' | LC_ALL=C sort",
     [under("T", "a.doc"), under("T", "sub", "c.doc")]),
    ("while_read",
     "{tarvex} /o:{user} /s T | while read -r f; do [ -e \"$f\" ] && echo \"$f\"; done"
     " | LC_ALL=C sort", SORTED_PATHS),
    # Each line names its entry wherever the next command runs.
    ("find_into_stdin", "find {root}/T -type d | LC_ALL=C sort | {tarvex} /o:{user} -",
     [AnyOrder(under("T", "a.doc"), under("T", "b.txt"), under("T", "sub", directory=True)),
      AnyOrder(under("T", "sub", "c.doc"), under("T", "sub", "d e.txt"))]),
    # Its own listing read back: each file's line finds the file, the
    # directory's line lists the directory.
    ("own_list_into_stdin", "{tarvex} /o:{user} /s T | {tarvex} /o:{user} - | LC_ALL=C sort",
     [under("T", "a.doc"), under("T", "b.txt"), under("T", "sub", "c.doc"),
      under("T", "sub", "c.doc"), under("T", "sub", "d e.txt"), under("T", "sub", "d e.txt")]),
]:
    CASES.append(Case(f"pipeline.{name}", [], expect, tree=PIPE_TREE, shell=shell,
                      targets=("posix",)))

# Under /0 a name may hold a line end and still arrive whole: NUL ends each
# path, in the program's output and in what find -print0 gives it.
NUL_PIPE_TREE = PIPE_TREE + ["T/x\ny", "T/n\nd/k"]
for name, shell, expect in [
    ("xargs_nul", "{tarvex} /0 /o:{user} /s T | LC_ALL=C xargs -0 ls -d --quoting-style=c",
     ['"' + under(*p) + '"' for p in [("T", "a.doc"), ("T", "b.txt"), ("T", "n\\nd", ""),
                                      ("T", "n\\nd", "k"), ("T", "sub", ""),
                                      ("T", "sub", "c.doc"), ("T", "sub", "d e.txt"),
                                      ("T", "x\\ny")]]),
    ("find_print0_into_stdin",
     "find {root}/T -type d -print0 | {tarvex} /0 /o:{user} - | tr '\\0\\n' '\\n|'"
     " | LC_ALL=C sort",
     [under(*p) for p in [("T", "a.doc"), ("T", "b.txt"), ("T", "n|d", ""), ("T", "n|d", "k"),
                          ("T", "sub", ""), ("T", "sub", "c.doc"), ("T", "sub", "d e.txt"),
                          ("T", "x|y")]]),
]:
    CASES.append(Case(f"pipeline.{name}", [], expect, tree=NUL_PIPE_TREE, shell=shell,
                      targets=("posix",)))

# --- what a POSIX reader gets, and what a person is shown --------------------------

# A line read back splits at a CR as at an LF, so a path holding either is
# withheld without /0; every message shows the control bytes of what it
# quotes escaped, so that none spans two lines or acts on the terminal; a
# Ctrl-Z is a byte of a name, in a list read with /0 or without. Failures of
# standard output and the terminal are the fault tests' (streams.py,
# terminal.py).
CR_TREE = ["T/f", "T/x\ry"]
CASES += [
    Case("posix_text.carriage_return_in_name", ["/o:{user}", "/s", "/v", "T"], [
        AnyOrder(under("T", "f"), "tarvex: " + under("T", "x\\ry") + ": holds a line end; use /0"),
        summary(2, 2, 100),
    ], tree=CR_TREE, targets=("posix",)),
    # Its own list read back names only what the list holds.
    Case("posix_text.own_list_with_carriage_return", [], [under("T", "f")], tree=CR_TREE,
         shell="{tarvex} /o:{user} /s T 2>/dev/null | {tarvex} /o:{user} - 2>&1",
         targets=("posix",)),
    Case("posix_text.line_feed_in_pattern_read_with_nul", ["/o:{user}", "/0", "/v", "-"],
         [names_nothing("no\\nthing"), not_found("gone\\r\\nd/"), "f",
          ToStdErr(summary(1, 1, 100))],
         stdin="no\nthing\0gone\r\nd/x\0f\0", tree=["f"], out_line_end="\0",
         targets=("posix",)),
    Case("posix_text.escape_in_pattern", ["/o:{user}", "\x1b]0;owned\x07\x1b[2J/x", "f\t\x7f"],
         [not_found("\\e]0;owned\\x07\\e[2J/"), names_nothing("f\\x09\\x7F")], tree=["f"],
         targets=("posix",)),
    Case("posix_text.ctrl_z_in_list", ["/o:{user}", "-"], [AnyOrder("a\x1ab", "c")],
         stdin="a\x1ab\nc\n", tree=["a\x1ab", "c"], targets=("posix",)),
    Case("posix_text.ctrl_z_alone", ["/o:{user}", "/s", "-"], [under("\x1a", "g")],
         stdin="\x1a\n", tree=["\x1a/g", "h"], targets=("posix",)),
]

# --- the POSIX build's own words ----------------------------------------------------

# /0, /a, /x, --help and --version, and the warning about an /o: name that
# no account bears, belong to the POSIX build. On Windows the words stay
# patterns, each naming nothing in the drive's root.
NUL = PerTarget(posix="\0", windows=None)
WORDS_TREE = ["f", "T/f", "T/.dot", "T/.hdir/g"]
for name, args, expect, code, out_line_end in [
    ("nul", ["/o:{user}", "/0", "f"], ["f"], 0, NUL),
    ("nul_last_wins", ["/o:{user}", "/0", "f", "/-0"], ["f"], 0, None),
    # Standard output holds paths alone.
    ("nul_summary_to_stderr", ["/o:{user}", "/0", "/v", "f"],
     PerTarget(posix=["f", ToStdErr(summary(1, 1, 100))], windows=["f", summary(1, 1, 100)]),
     0, NUL),
    ("dot_names", ["/o:{user}", "T", "/A"],
     PerTarget(posix=[AnyOrder("T{sep}.dot", "T{sep}.hdir{sep}", "T{sep}f")], windows=["f"]), 0,
     None),
    ("dot_names_last_wins", ["/o:{user}", "/a", "T", "/-a"], [kept("T{sep}", "f")], 0, None),
    ("one_file_system_words", ["/o:{user}", "/v", "/x", "f", "/-X"], ["f", summary(1, 1, 100)],
     0, None),
    ("help", ["--help"], PerTarget(posix=USAGE + HELP_OPTIONS + HELP_OWNERS, windows=[NO_USERS]),
     PerTarget(posix=0, windows=1), None),
    ("version", ["--version"], PerTarget(posix=["tarvex {version}"], windows=[NO_USERS]),
     PerTarget(posix=0, windows=1), None),
]:
    CASES.append(Case(f"posix_words.{name}", args, expect, code, tree=WORDS_TREE,
                      out_line_end=out_line_end, values={"version": Re(r"1\.1\.\d+\.\d+")}))

CASES += [
    # Holds for a "-" before it: names end at NUL alone, CR and Ctrl-Z are
    # ordinary bytes.
    Case("posix_words.nul_input_before_its_word", ["/o:{user}", "-", "/0"],
         [AnyOrder("a\rb", "c\x1ad\ne")], stdin="a\rb\0c\x1ad\ne\0",
         tree=["a\rb", "c\x1ad\ne"], out_line_end="\0", targets=("posix",)),
    # On Windows the word would be a pattern from the drive's root, all of
    # which /s would walk.
    Case("posix_words.dot_directories_entered", ["/o:{user}", "/s", "/a", "T"], [
        under("T", ".hdir", "g"),
        AnyOrder(under("T", ".hdir", directory=True), under("T", ".dot"), under("T", "f")),
    ], tree=WORDS_TREE, targets=("posix",)),
    # A line end in a name would make the line read as two paths.
    Case("posix_words.line_end_in_name", ["/o:{user}", "/s", "/v", "T"], [
        AnyOrder(under("T", "f"), "tarvex: " + under("T", "x\\ny") + ": holds a line end; use /0"),
        summary(2, 2, 100),
    ], tree=["T/f", "T/x\ny"], targets=("posix",)),
    Case("posix_words.line_end_in_name_nul", ["/o:{user}", "/s", "/0", "T"],
         [AnyOrder(under("T", "f"), under("T", "x\ny"))], tree=["T/f", "T/x\ny"],
         out_line_end="\0", targets=("posix",)),
    # Each name once, as given, and the run stops before the scan; not for
    # a name known in another case, the empty name, a number or a SID.
    Case("posix_words.unknown_accounts",
         ["/o:nosuchuser", "/o:~NoSuchUser", "/o:nosuchuser", "/o:{USER}", "/o:", "/o:~",
          "/o:123456789", "/o:S-1-5-7", "/v", "f"],
         PerTarget(posix=["tarvex: nosuchuser: no such account",
                          "tarvex: NoSuchUser: no such account"],
                   windows=["f", summary(1, 1, 100)]),
         PerTarget(posix=1, windows=0), tree=["f"], stdout=MERGED),
    Case("posix_words.names_that_are_never_unknown",
         ["/o:{USER}", "/o:", "/o:~", "/o:123456789", "/o:S-1-5-7", "/v", "f"],
         ["f", summary(1, 1, 100)], tree=["f"], stdout=MERGED),
]

# A pattern without wildcards that names nothing, after its scan: not one
# that names a directory (listed whole, even empty), not one whose
# directory part has its message, not a name the walk never examines.
WARNED_TREE = ["f", "T/sub/g", "T/empty/", "T/.dot"]
for name, args, expect in [
    ("names_nothing", ["nothere", "f", "*.none", "gone{sep}x", "T{sep}empty"],
     PerTarget(posix=[names_nothing("nothere"), "f", not_found("gone{sep}")],
               windows=["f", not_found("gone{sep}")])),
    ("names_nothing_below", ["/s", "g", "nothere"],
     PerTarget(posix=[under("T", "sub", "g"), names_nothing("nothere")],
               windows=[under("T", "sub", "g")])),
    # A dot name written without wildcards is examined on POSIX.
    ("names_dot_name", ["T{sep}.dot", "T{sep}.gone"],
     PerTarget(posix=["T{sep}.dot", names_nothing("T{sep}.gone")], windows=[])),
    ("names_dot_name_listed", ["/a", "T{sep}.dot", "T{sep}.gone"],
     PerTarget(posix=["T{sep}.dot", names_nothing("T{sep}.gone")], windows=[])),
]:
    CASES.append(Case(f"posix_words.pattern_{name}", ["/o:{user}"] + args, expect,
                      tree=WARNED_TREE, stdout=MERGED))

# --- who owns what: /l, /c and /e (POSIX build) -----------------------------------------

# /l puts each match's owner and a tab before its line, /c counts the
# matches per owner instead of listing them, /e leaves directories out of
# the walk. On Windows these words stay patterns, each naming nothing.
LONG_ACCOUNT = "census" + "a" * 26  # 32 characters, as long as useradd allows
BY_OWNER_TREE = [Filled("F/mine", 300), Owned("F/theirs", "other", 20),
                 Owned("F/gone", "orphan", 5000), "F/sub/", Filled("F/sub/in", 7)]
ALL_OWNERS = ["/o:{user}", "/o:{other}", "/o:{orphan_uid}"]
OWNED_LINES = AnyOrder("{user}\tF{sep}mine", "{other}\tF{sep}theirs", "{orphan_uid}\tF{sep}gone",
                       "{user}\tF{sep}sub{sep}")
CENSUS = ["1 5000 {orphan_uid}", "3  307 {user}", "1   20 {other}", "5 5327 total"]
# T holds f, backup (left out by its name), keep holding a file named
# backup (no directory, so listed), and sub holding g and its own backup.
LEFT_OUT_TREE = ["T/f", "T/backup/x", "T/keep/backup", "T/sub/g", "T/sub/backup/y"]


def left_out_lines(*walked):
    """The lines of the walk of T that enters, of keep, sub, backup and
    sub/backup, only the directories `walked`."""
    sub = [under("T", "sub", "g")]
    if "sub/backup" in walked:
        sub = [under("T", "sub", "backup", "y"),
               AnyOrder(under("T", "sub", "backup", directory=True), under("T", "sub", "g"))]
    subtrees = {"keep": [under("T", "keep", "backup")], "sub": sub,
                "backup": [under("T", "backup", "x")]}
    tops = [top for top in subtrees if top in walked]
    return [AnyOrder(*(subtrees[top] for top in tops)),
            AnyOrder(*(under("T", top, directory=True) for top in tops), under("T", "f"))]


for name, args, expect, code, tree, out_line_end, accounts in [
    ("owner_before_line", ["/l"] + ALL_OWNERS + ["F"], [OWNED_LINES], 0, BY_OWNER_TREE, None, ()),
    ("owner_before_path", ["/l", "/s", "/o:{other}", "F"], ["{other}\t" + under("F", "theirs")],
     0, BY_OWNER_TREE, None, ()),
    ("owner_before_nul_record", ["/l", "/0", "/v", "/o:{orphan_uid}", "F"],
     ["{orphan_uid}\tF{sep}gone", ToStdErr(summary(4, 1, 25))], 0, BY_OWNER_TREE, "\0", ()),
    ("owner_before_short_form", ["/l", "/short", "/o:{other}", "F"], ["{other}\tF{sep}theirs"], 0,
     BY_OWNER_TREE, None, ()),
    ("owner_word_last_wins", ["/l", "/o:{other}", "F", "/-L"], ["F{sep}theirs"], 0, BY_OWNER_TREE,
     None, ()),
    # Sizes of files only; the most bytes first.
    ("census", ["/c", "/s"] + ALL_OWNERS + ["F"], CENSUS, 0, BY_OWNER_TREE, None, ()),
    ("census_then_summary", ["/C", "/v", "/o:{other}", "F"],
     ["1 20 {other}", "1 20 total", summary(4, 1, 25)], 0, BY_OWNER_TREE, None, ()),
    # The census wins over /l and /0: lines, and the summary with them.
    ("census_wins", ["/c", "/l", "/0", "/v", "/s"] + ALL_OWNERS + ["F"],
     CENSUS + [summary(5, 5, 100)], 0, BY_OWNER_TREE, None, ()),
    ("census_word_last_wins", ["/c", "/o:{other}", "F", "/-c"], ["F{sep}theirs"], 0, BY_OWNER_TREE,
     None, ()),
    ("census_of_no_match", ["/c", "/o:{other}", "T"], ["0 0 total"], 0, ["T/f"], None, ()),
    # Owners of as many bytes in the order of their names, digits first; a
    # name of 32 characters whole; an orphan by its uid among named owners.
    ("census_ties_and_long_name", ["/c", "/o:~{other}", "F"],
     ["1 10 {orphan_uid}", "1 10 " + LONG_ACCOUNT, "1 10 {user}", "3 30 total"], 0,
     [Owned("F/long", LONG_ACCOUNT, 10), Owned("F/gone", "orphan", 10), Filled("F/mine", 10),
      Owned("F/theirs", "other", 10)], None, (LONG_ACCOUNT,)),
    ("long_name_before_line", ["/l", "/o:" + LONG_ACCOUNT, "/o:{orphan_uid}", "F"],
     [AnyOrder(LONG_ACCOUNT + "\tF{sep}long", "{orphan_uid}\tF{sep}gone")], 0,
     [Owned("F/long", LONG_ACCOUNT), Owned("F/gone", "orphan"), "F/mine"], None,
     (LONG_ACCOUNT,)),
    # Neither listed nor entered, by its name wherever it is, or by its whole
    # path; given as often as needed; a file of that name is no directory.
    ("left_out_by_name", ["/s", "/e:backup", "/o:{user}", "T"],
     left_out_lines("keep", "sub"), 0, LEFT_OUT_TREE, None, ()),
    ("left_out_by_mask", ["/s", "/e:b*", "/o:{user}", "T"], left_out_lines("keep", "sub"), 0,
     LEFT_OUT_TREE, None, ()),
    ("left_out_by_path", ["/s", "/e:*/sub/backup/", "/o:{user}", "T"],
     left_out_lines("keep", "sub", "backup"), 0, LEFT_OUT_TREE, None, ()),
    ("left_out_twice", ["/s", "/e:{root}/T/backup", "/E:keep", "/o:{user}", "T"],
     left_out_lines("sub", "sub/backup"), 0, LEFT_OUT_TREE, None, ()),
    ("left_out_without_recursion", ["/e:backup", "/v", "/o:{user}", "T"],
     [AnyOrder("T{sep}f", "T{sep}keep{sep}", "T{sep}sub{sep}"), summary(3, 3, 100)], 0,
     LEFT_OUT_TREE, None, ()),
    # A mask's case counts, as a pattern's does.
    ("left_out_case_counts", ["/s", "/e:BACKUP", "/o:{user}", "T"],
     left_out_lines("keep", "sub", "backup", "sub/backup"), 0, LEFT_OUT_TREE, None, ()),
    # Nothing is scanned.
    ("left_out_empty_mask", ["/s", "/o:{user}", "T", "/e:"],
     ["tarvex: /e: needs a mask: /e:<name> or /e:<path>"], 1, LEFT_OUT_TREE, None, ()),
]:
    CASES.append(Case(f"who_owns.{name}", args, expect, code, tree=tree,
                      out_line_end=out_line_end, accounts=accounts, targets=("posix",)))

# On Windows the words are patterns from the drive's root, which name nothing
# there; a colon ends a directory part.
CASES.append(Case("who_owns.windows_patterns", ["/o:{user}", "/v", "/l", "/c", "/e:x", "f"],
                  PerTarget(posix=["1 0 {user}", "1 0 total", summary(1, 1, 100)],
                            windows=[not_found("/e:"), "f", summary(1, 1, 100)]), tree=["f"]))

# What find prunes, tarvex leaves out: the same entries, order aside (find
# lists no directory with a trailing separator, nor one it starts from).
SRV_TREE = ["srv/a/f", Owned("srv/a/theirs", "other"), Owned("srv/backup/", "other"),
            Owned("srv/backup/x", "other"), Owned("srv/b/backup/y", "other"),
            Owned("srv/b/keep/", "other"), Owned("srv/b/keep/k", "other"),
            Owned("srv/gone", "orphan")]
CASES.append(Case(
    "who_owns.left_out_as_find_prunes", [],
    [under("srv", "a", "theirs"), under("srv", "b", "keep"), under("srv", "b", "keep", "k"),
     under("srv", "gone")],
    tree=SRV_TREE, targets=("posix",),
    shell="{tarvex} /o:~{user} /s /e:backup {root}/srv | sed 's,/$,,' | LC_ALL=C sort >../t.lst"
          " && find {root}/srv -name backup -prune -o ! -user {user} -print | LC_ALL=C sort"
          " >../f.lst && diff ../f.lst ../t.lst && cat ../t.lst"))

# --- pipelines: lines that name their files, names written as such, '?' in UTF-8 ----

# Without /s the POSIX build keeps a pattern's directory part on its lines,
# as ls and find print them, so that the next command in a pipeline finds
# each entry from wherever it runs; the Windows build writes bare names.
LINES_TREE = ["sub/c", "x/b.txt", "x/n.doc"]
for name, args, cwd, expect in [
    ("directory_part", ["sub{sep}c"], "", [kept("sub{sep}", "c")]),
    ("parent_directory_part", ["..{sep}x{sep}b.txt"], "sub", [kept("..{sep}x{sep}", "b.txt")]),
    ("absolute_mask", ["{root}{sep}x{sep}*.txt"], "", [kept("{root}{sep}x{sep}", "b.txt")]),
    ("directory", ["x"], "", [kept("x{sep}", AnyOrder("b.txt", "n.doc"))]),
]:
    CASES.append(Case(f"posix_lines.{name}", ["/o:{user}"] + args, expect, tree=LINES_TREE,
                      cwd=cwd))

# The idioms of the README and the manual page, run from another directory
# that holds entries of the same names.
for name, cwd, shell, tree, expect in [
    ("chown_idiom", "old/gina",
     "printf '%s\\0' {root}/old/hank | {tarvex} /0 /o:{user} - | LC_ALL=C xargs -0r ls -d",
     ["old/hank/a150.txt", "old/hank/b.txt", "old/gina/a150.txt", "old/gina/b.txt"],
     [under("old", "hank", "a150.txt"), under("old", "hank", "b.txt")]),
    ("find_idiom", "elsewhere",
     "find {root}/srv -type d -name incoming -print0 | {tarvex} /0 /o:{user} -"
     " | LC_ALL=C xargs -0r ls -d",
     ["srv/a/incoming/f", "srv/b/incoming/g", "srv/b/other/h", "elsewhere/f", "elsewhere/g"],
     [under("srv", "a", "incoming", "f"), under("srv", "b", "incoming", "g")]),
]:
    CASES.append(Case(f"posix_lines.{name}", [], expect, tree=tree, cwd=cwd, shell=shell,
                      targets=("posix",)))

# A name that a pattern gives without wildcards is examined on POSIX even if
# it begins with a dot, as ls lists it, also in every directory that /s
# walks (still not in one whose name begins with a dot); wildcards pass
# over such names. The Windows build skips every dot name, as specified.
DOT_TREE = ["home/.bashrc", "home/f", "home/sub/.bashrc", "home/.cfg/.bashrc"]
for name, args, cwd, posix in [
    ("in_directory_part", ["home{sep}.bashrc"], "", ["home{sep}.bashrc"]),
    ("bare", [".bashrc", ".b*"], "home", [".bashrc"]),
    ("recursive", ["/s", ".bashrc"], "home",
     [under("home", "sub", ".bashrc"), under("home", ".bashrc")]),
]:
    CASES.append(Case(f"posix_lines.dot_name_written.{name}", ["/o:{user}"] + args,
                      PerTarget(posix=posix, windows=[]), tree=DOT_TREE, cwd=cwd))

# Under a UTF-8 locale '?' is one character of a name in that encoding (é
# is two bytes); in any other, one byte. The fixture makes the name in UTF-8,
# and the output is read byte by byte, one character each.
RESUME = "r\u00e9sum\u00e9.txt"
RESUME_READ = RESUME.encode().decode("latin-1")
UTF8_TREE = [RESUME, "rXXsumXX.txt"]
for name, args, env, expect in [
    ("one_character", ["r?sum?.txt"], {"LC_ALL": "C.UTF-8"}, [RESUME_READ]),
    ("not_one_byte", ["r??sum??.txt"], {"LC_ALL": "C.UTF-8"}, ["rXXsumXX.txt"]),
    # The locale is the one that LANG names when nothing overrides it.
    ("by_lang", ["r?sum?.txt"], {"LC_ALL": "", "LC_CTYPE": "", "LANG": "C.UTF-8"}, [RESUME_READ]),
]:
    CASES.append(Case(f"posix_lines.utf8_question.{name}", ["/o:{user}"] + args, expect,
                      tree=UTF8_TREE, env=env, targets=("posix",)))
CASES.append(Case(
    "posix_lines.utf8_question.by_locale", [], ["C done", RESUME_READ, "C.UTF-8 done"],
    tree=UTF8_TREE, targets=("posix",),
    shell="for l in C C.UTF-8; do LC_ALL=$l {tarvex} /o:{user} 'r?sum?.txt'; echo \"$l done\";"
          " done"))

# --- the scan -------------------------------------------------------------------------

# T holds f and the subdirectories a (x, and n holding m) and b (y).
ORDER_TREE = ["T/f", "T/a/x", "T/a/n/m", "T/b/y"]
CASES += [
    Case("scan.recursion_order", ["/o:{user}", "/s", "T"], [
        AnyOrder(
            [under("T", "a", "n", "m"),
             AnyOrder(under("T", "a", "n", directory=True), under("T", "a", "x"))],
            [under("T", "b", "y")]),
        AnyOrder(under("T", "a", directory=True), under("T", "b", directory=True),
                 under("T", "f")),
    ], tree=ORDER_TREE),
    Case("scan.content_before_directory", ["/o:{user}", "/s", "/v", "T"], [
        under("T", "a", "b", "c"), under("T", "a", "b", directory=True),
        under("T", "a", directory=True), summary(3, 3, 100),
    ], tree=["T/a/b/c"]),
]

# A pattern that names a directory lists its content, not the directory.
DIR_TREE = ["T/f", "T/sub/g"]


def t_content(pattern):
    """T's entries, listed by a pattern that names T: on POSIX behind the
    pattern and one separator, never two."""
    prefix = pattern if pattern.endswith("{sep}") else pattern + "{sep}"
    return kept(prefix, AnyOrder("f", "sub{sep}"))


for name, args, cwd, expect in [
    ("plain", ["T"], "", [t_content("T")]),
    ("trailing_separator", ["T{sep}"], "", [t_content("T{sep}")]),
    ("absolute", ["{root}{sep}T"], "", [t_content("{root}{sep}T")]),
    ("dot", ["."], "T", [t_content(".")]),
    ("dot_dot", [".."], "T/sub", [t_content("..")]),
    ("trailing_separator_recursive", ["/s", "T{sep}"], "",
     [under("T", "sub", "g"), AnyOrder(under("T", "sub", directory=True), under("T", "f"))]),
]:
    CASES.append(Case(f"scan.directory_pattern.{name}", ["/o:{user}"] + args, expect,
                      tree=DIR_TREE, cwd=cwd))

for name, args, expect in [
    # The name part is not looked for in whatever directory is current.
    ("relative", ["gone{sep}x.txt"], [not_found("gone{sep}")]),
    ("absolute", ["{root}{sep}gone{sep}x.txt"], [not_found("{root}{sep}gone{sep}")]),
    ("no_match_left", ["gone{sep}y.txt"], [not_found("gone{sep}")]),
    ("without_directory_part", ["y.txt"], PerTarget(posix=[names_nothing("y.txt")], windows=[])),
]:
    CASES.append(Case(f"scan.missing_directory.{name}", ["/o:{user}"] + args, expect,
                      tree=["x.txt"]))

CASES += [
    # Every pattern is taken from the start directory, not from where the
    # pattern before left the current directory.
    Case("scan.next_pattern_from_start", ["/o:{user}", "{root}{sep}data{sep}a.doc", "c.txt"],
         [kept("{root}{sep}data{sep}", "a.doc"), "c.txt"],
         tree=["data/a.doc", "data/c.txt", "c.txt"]),
    Case("scan.relative_patterns_from_start",
         ["/o:{user}", "/v", "a{sep}x.txt", "b{sep}x.txt"],
         [kept("a{sep}", "x.txt"), kept("b{sep}", "x.txt"), summary(2, 2, 100)],
         tree=["a/x.txt", "b/x.txt"]),
    Case("scan.relative_list_from_start", ["/o:{user}", "/s", "-"],
         [under("home", "ann", "f"), under("home", "bob", "g"), under("shared", "h")],
         tree=["home/ann/f", "home/bob/g", "shared/h"],
         stdin="home{sep}ann\r\nhome{sep}bob\r\nshared\r\n"),
    Case("scan.dot_names_not_examined", ["/o:{user}", "/s", "/v", "T"],
         [under("T", "f"), summary(1, 1, 100)], tree=["T/.hidden", "T/.hdir/inside", "T/f"]),
    Case("scan.dot_names_not_examined_by_mask", ["/o:{user}", "/s", "/v", ".h*"],
         [summary(0, 0, 0)], tree=[".hidden", ".hdir/inside"]),
    Case("scan.mask_names_directory_in_subdirectory", ["/o:{user}", "/s", "proj"], [
        under("T", "a", "proj", "sub", "p2"),
        AnyOrder(under("T", "a", "proj", "sub", directory=True), under("T", "a", "proj", "p1")),
    ], tree=["T/a/proj/p1", "T/a/proj/sub/p2", "T/a/other/proj"], cwd="T"),
    Case("scan.subdirectory_not_entered", ["/o:{user}", "/s", "/v", "T"], [
        AnyOrder(refused(under("T", "locked", directory=True), "Permission denied"),
                 under("T", "sib", "g")),
        AnyOrder(under("T", "locked", directory=True), under("T", "sib", directory=True)),
        summary(3, 3, 100),
    ], tree=["T/locked/in/f", Locked("T/locked/"), "T/sib/g"], targets=("posix",),
         run_as="nobody"),
    Case("scan.link_to_directory_not_descended", ["/o:{user}", "/s", "T"],
         [AnyOrder(under("T", "link"), under("T", "f"))],
         tree=["D/inside", "T/f", Link("T/link", "../D")], targets=("posix",)),
]

# Short names: a long name gets an 8.3 alias on Windows; a POSIX file system
# keeps none, so there the short form is the name itself.
SHORT_TREE = ["S/Long File Name.text", "S/Long Directory Name/another long name.txt",
              "S/short.txt"]
# Which alias a long name gets is the file system's choice (Windows counts,
# Wine hashes); the form is fixed: up to six characters of the name, a tilde,
# a tail, and the first three characters of the extension.
ALIAS = r"[0-9A-Z_]{0,2}~[0-9A-Z]{1,3}"
SHORT_VALUES = {
    "lfn": PerTarget(posix="Long File Name.text", windows=Re("LONG" + ALIAS + r"\.TEX")),
    "ldn": PerTarget(posix="Long Directory Name", windows=Re("LONG" + ALIAS)),
    "aln": PerTarget(posix="another long name.txt", windows=Re("ANOT" + ALIAS + r"\.TXT")),
}
CASES += [
    Case("short.off", ["/o:{user}", "S"],
         [kept("S{sep}", AnyOrder("Long File Name.text", "Long Directory Name{sep}", "short.txt"))],
         tree=SHORT_TREE),
    # The short form of the bare name, in the entry's own directory.
    Case("short.bare_names", ["/o:{user}", "/short", "S"],
         [kept("S{sep}", AnyOrder("{lfn}", "{ldn}{sep}", "short.txt"))], tree=SHORT_TREE,
         values=SHORT_VALUES),
    Case("short.whole_paths", ["/o:{user}", "/short", "/s", "S"], [
        "{sroot}{sep}S{sep}{ldn}{sep}{aln}",
        AnyOrder("{sroot}{sep}S{sep}{lfn}", "{sroot}{sep}S{sep}{ldn}{sep}",
                 "{sroot}{sep}S{sep}short.txt"),
    ], tree=SHORT_TREE, values=SHORT_VALUES),
]

# --- owners -----------------------------------------------------------------------------

# A name that no account bears stops the run on POSIX; on Windows it
# matches nothing.
STRANGER = "tarvex: nosuchuser: no such account"
STOPPED = PerTarget(posix=1, windows=0)
CASES += [
    Case("owners.negated_self_lists_nothing", ["/o:~{user}", "/v", "T"], [summary(2, 0, 0)],
         tree=["T/f", "T/g"]),
    Case("owners.negated_stranger_lists_all", ["/o:~nosuchuser", "T"],
         PerTarget(posix=[STRANGER], windows=[AnyOrder("f", "g")]), STOPPED,
         tree=["T/f", "T/g"]),
    Case("owners.stranger_lists_nothing", ["/o:nosuchuser", "/v", "T"],
         PerTarget(posix=[STRANGER], windows=[summary(2, 0, 0)]), STOPPED,
         tree=["T/f", "T/g"]),
]

# mine is the user's, theirs another named account's.
OWNER_TREE = ["F/mine", Owned("F/theirs", "other")]
for name, users, expect in [
    ("plain", ["{user}"], ["mine"]),
    ("plain_in_capitals", ["{USER}"], ["mine"]),
    ("other", ["{other}"], ["theirs"]),
    ("negated", ["~{user}"], ["theirs"]),
    ("both", ["{user}", "{other}"], [AnyOrder("mine", "theirs")]),
    ("both_negated", ["~{user}", "~{other}"], []),
    ("named_then_negated", ["{user}", "~{user}"], [AnyOrder("mine", "theirs")]),
    ("negated_then_named", ["~{user}", "{user}"], []),
    ("negated_then_other", ["~{user}", "{other}"], ["theirs"]),
    ("last_negated_sets_default", ["~{other}", "S-1-5-7", "~S-1-5-7"], ["mine"]),
]:
    CASES.append(Case(f"owners.list.{name}", [f"/o:{u}" for u in users] + ["F"],
                      kept("F{sep}", expect), tree=OWNER_TREE))

# An owner by its SID, named or not, on both builds; by its number (uid) on
# POSIX, where the number names no account. Under Wine the entries of others
# are ANONYMOUS LOGON's, S-1-5-7.
OWNED_TREE = ["F/mine", Owned("F/theirs", "other"), Owned("F/gone", "orphan")]
for name, users, expect in [
    ("uid", ["0"], PerTarget(posix=["mine"], windows=[])),
    ("uid_negated", ["~0"], PerTarget(posix=[AnyOrder("theirs", "gone")],
                                      windows=[AnyOrder("mine", "theirs", "gone")])),
    ("orphan_uid", ["{orphan_uid}"], PerTarget(posix=["gone"], windows=[])),
    ("orphan_sid", ["S-1-22-1-{orphan_uid}"], PerTarget(posix=["gone"], windows=[])),
    ("orphan_sid_negated", ["~s-1-22-1-{orphan_uid}"],
     PerTarget(posix=[AnyOrder("mine", "theirs")], windows=[AnyOrder("mine", "theirs", "gone")])),
    ("well_known_sid", ["S-1-5-7"], PerTarget(posix=[], windows=[AnyOrder("theirs", "gone")])),
]:
    CASES.append(Case(f"owners.by_sid_or_number.{name}", [f"/o:{u}" for u in users] + ["F"],
                      kept("F{sep}", expect), tree=OWNED_TREE))

CASES += [
    Case("owners.orphan_has_empty_name", ["/o:", "/s", "/v", "F"],
         [under("F", "gone"), summary(3, 1, 33)],
         tree=["F/mine", Owned("F/theirs", "other"), Owned("F/gone", "orphan")],
         targets=("posix",)),
    Case("owners.directory_owner", ["/o:{other}", "/s", "F"],
         [under("F", "sub", directory=True)],
         tree=[Owned("F/sub/", "other"), "F/sub/mine"]),
]

# --- refusals and accounts, as a POSIX pipeline needs them told ---------------------

# A directory that cannot be entered for a reason other than its absence
# gets the system's words on POSIX.
CASES += [
    Case("refusals.directory_part_locked", ["/o:{user}", "/v", "L{sep}x", "gone{sep}x"],
         [refused("L{sep}", "Permission denied"), not_found("gone{sep}"), summary(0, 0, 0)],
         tree=[Locked("L/")], targets=("posix",), run_as="nobody"),
    Case("refusals.directory_part_loop", ["/o:{user}", "loop{sep}x"],
         [refused("loop{sep}", "Too many levels of symbolic links")],
         tree=[Link("loop", "loop")], targets=("posix",)),
]

# An /o: name that no account bears, negated or not, stops the POSIX build's
# run before anything is scanned or read, as find -user does: piped into
# rm, a typo after ~ would act on everything.
CASES += [
    Case("accounts.unknown_negated_stops_the_run", ["/o:{user}", "/o:~anne", "/s", "T"],
         PerTarget(posix=["tarvex: anne: no such account"], windows=[under("T", "f")]),
         STOPPED, tree=["T/f"]),
    Case("accounts.unknown_stops_before_the_scan", ["/o:anne", "/v", "-"],
         PerTarget(posix=["tarvex: anne: no such account"], windows=[summary(1, 0, 0)]),
         STOPPED, tree=["f"], stdin="f\r\n", feeds=(PIPE,), stdout=MERGED),
]

# The summary rounds to the nearest integer, ties to even.
for mine, theirs, user, percent in [
    (1, 7, "{user}", 12),
    (3, 5, "{user}", 38),
    (1, 7, "~{user}", 88),
    (2, 1, "{user}", 67),
    (1, 2, "{user}", 33),
]:
    own = [f"mine{i}" for i in range(mine)]
    others = [f"theirs{i}" for i in range(theirs)]
    listed = others if user.startswith("~") else own
    tree = [f"F/{name}" for name in own] + [Owned(f"F/{name}", "other") for name in others]
    CASES.append(Case(f"summary.rounding.{len(listed)}_of_{mine + theirs}",
                      ["/o:" + user, "/v", "F"],
                      [kept("F{sep}", AnyOrder(*listed)),
                       summary(mine + theirs, len(listed), percent)],
                      tree=tree))
CASES += [
    Case("summary.nothing_scanned", ["/o:{user}", "/v", "nothing"],
         PerTarget(posix=[names_nothing("nothing"), summary(0, 0, 0)], windows=[summary(0, 0, 0)])),
    Case("summary.counts_every_pattern", ["/o:{user}", "/v", "T", "T{sep}f"],
         [kept("T{sep}", AnyOrder("f", "g")), kept("T{sep}", "f"), summary(3, 3, 100)],
         tree=["T/f", "T/g"]),
]

# --- the Windows build on real systems ----------------------------------------------------

# Code page 932: 表 (95 5C), ソ (83 5C) and 能 (94 5C) end in the byte of a
# backslash, which is no separator there. The output is read in that code
# page.
CP932_TREE = ["表", "表2", "x", "ソ/g", "sub/表", "T/ソ/g"]
for name, args, expect in [
    ("name", ["表"], ["表"]),
    ("mask", ["表*"], [AnyOrder("表", "表2")]),
    ("in_directory", ["sub\\表"], ["表"]),
    ("directory_recursive", ["/s", "ソ"], [under("ソ", "g")]),
    ("subdirectory", ["/s", "T"], [under("T", "ソ", "g"), under("T", "ソ", directory=True)]),
]:
    CASES.append(Case(f"cp932.{name}", ["/o:{user}"] + args, expect, tree=CP932_TREE,
                      targets=("windows",), code_page=932))
CASES += [
    Case("cp932.usage_names_the_program_file", ["/?"], USAGE, program_name="能",
         targets=("windows",), code_page=932),
    Case("cp932.report_names_the_program_file", ["/o:{user}", "-"],
         ["Exception EConvertError in module {exe} at {hex8}.\n"
          "Format result longer than 4096 characters."], 1,
         stdin=DIR_PART_4089 + "x\r\n", feeds=(PIPE,), program_name="能", targets=("windows",),
         code_page=932),
]

# A forward slash separates as the system takes it; the lines hold the scan
# directory as the system gives it.
SLASH_TREE = ["sub/c.txt", "sub/d.doc", "sub/deep/c.txt", "c.txt", "deep/c.txt"]
SLASH_LINES = [under("sub", "deep", "c.txt"), under("sub", "c.txt")]
for name, pattern in [
    ("drive", "{root_slashes}/sub/*.txt"),
    ("drive_plain_mask", "{root_slashes}/sub/c.txt"),
    ("no_drive", "{root_no_drive}/sub/*.txt"),
    ("relative", "sub/*.txt"),
]:
    CASES.append(Case(f"forward_slash.{name}", ["/o:{user}", "/s", pattern], SLASH_LINES,
                      tree=SLASH_TREE))

# Wine names the current user, who owns the fixture, after $USER. The
# account is compared in the ANSI code page, as the lookup gives it.
for name, user in [("plain", "jürgen"), ("capitals", "JÜRGEN"), ("negated", "~jürgen")]:
    expect = [] if user.startswith("~") else ["f"]
    CASES.append(Case(f"windows.accented_account.{name}", [f"/o:{user}", "f"], expect,
                      tree=["f"], env={"USER": "Jürgen"}, targets=("windows",)))

# Capitals beyond A to Z fold as the code page's own rules lower them: Ü
# under 1252, Ю under 1251.
for name, user, account, code_page in [
    ("latin", "ümit", "Ümit", None),
    ("latin_negated", "~ümit", "Ümit", None),
    ("cyrillic", "юрий", "Юрий", 1251),
    ("cyrillic_negated", "~юрий", "Юрий", 1251),
]:
    expect = [] if user.startswith("~") else ["f"]
    CASES.append(Case(f"windows.accented_capital.{name}", [f"/o:{user}", "f"], expect,
                      tree=["f"], env={"USER": account}, targets=("windows",),
                      code_page=code_page))

# Names that code page 1252 cannot carry are their aliases: listed, their
# owner read and a directory entered by them.
OUTSIDE_TREE = ["U/日本.txt", "U/Ω.txt", "U/日本/f"]
OUTSIDE_VALUES = {"alias": Re(r"[^\\?]+~[^\\?]+")}
CASES += [
    Case("windows.outside_code_page.owner", ["/o:{user}", "U"],
         [AnyOrder("{alias}", "{alias}", "{alias}\\")], tree=OUTSIDE_TREE, values=OUTSIDE_VALUES,
         targets=("windows",)),
    Case("windows.outside_code_page.negated", ["/o:~{user}", "/v", "U"], [summary(3, 0, 0)],
         tree=OUTSIDE_TREE, targets=("windows",)),
    # Every entry, whether its owner is read or not.
    Case("windows.outside_code_page.short", ["/o:~nosuchuser", "/short", "U"],
         [AnyOrder("{alias}", "{alias}", "{alias}\\")], tree=OUTSIDE_TREE,
         values=OUTSIDE_VALUES, targets=("windows",)),
    Case("windows.outside_code_page.recursive", ["/o:{user}", "/s", "U"], [
        under("U", "{alias}", "f"),
        AnyOrder(under("U", "{alias}"), under("U", "{alias}"),
                 under("U", "{alias}", directory=True)),
    ], tree=OUTSIDE_TREE, values=OUTSIDE_VALUES, targets=("windows",)),
]

# Only a name outside the code page is taken as its alias. A directory
# that cannot be entered by its name otherwise has its message and nothing
# of it is listed: a trailing dot, which the system drops from the name, or
# a path past MAX_PATH characters (its alias would fit).
DEEP_VALUES = {"deep": NameForLength(248)}
CASES += [
    Case("windows.not_entered.trailing_dot", ["/o:~nosuchuser", "/s", "T"], [
        not_found(under("T", "dird.", directory=True)),
        AnyOrder(under("T", "dird.", directory=True), under("T", "f")),
    ], tree=["T/dird./in1", "T/f"], targets=("windows",)),
    Case("windows.not_entered.past_max_path", ["/o:{user}", "/s", "{deep}"], [
        not_found(under("{deep}", "Long Subdirectory Name", directory=True)),
        under("{deep}", "Long Subdirectory Name", directory=True),
    ], tree=["{deep}/Long Subdirectory Name/f"], values=DEEP_VALUES, targets=("windows",)),
]

# A name whose last character is a dot or a blank, which the system drops
# from a path: its owner is read from the entry itself, not taken for that of
# an entry gone.
CASES.append(Case("owners.trailing_dot_or_blank", ["/o:{user}", "/v", "T"],
                  [kept("T{sep}", AnyOrder("dird.{sep}", "blank ", "f")), summary(3, 3, 100)],
                  tree=["T/dird./in1", "T/blank ", "T/f"]))

# /short past MAX_PATH characters: the line of a file in a directory of 255
# is over it, and so is that directory with the file's alias.
CASES.append(Case("windows.short_past_max_path", ["/o:{user}", "/short", "/s", "{deep}"],
                  ["{sroot}{sep}{dalias}{sep}{falias}"],
                  tree=["{deep}/Long File Name Past The Limit.txt"],
                  values={"deep": NameForLength(255), "dalias": Re("PPPP" + ALIAS),
                          "falias": Re("LONG" + ALIAS + r"\.TXT")},
                  targets=("windows",)))

# Names of devices, with an extension or without: the owner is the entry's.
DEVICE_NAMES = ["aux.txt", "con", "nul", "CON.txt", "lpt1.log"]
CASES.append(Case("owners.device_names", ["/o:{user}", "D"],
                  [kept("D{sep}", AnyOrder(*DEVICE_NAMES))],
                  tree=[f"D/{name}" for name in DEVICE_NAMES]))

# A name that code page 1252 cannot carry is its alias everywhere; a
# best-fit letter never leads the walk elsewhere: ｘ＼．．＼．．＼ｓｉｂ would
# read x\..\..\sib, a directory beside the tree, ｘ＼．．＼．． the tree's own
# parent, and Ω its neighbour O.
DIRECTORY_ALIAS = Re(r"[^\\?.]*~[^\\?.]+")
BEST_FIT_VALUES = {"alias": DIRECTORY_ALIAS}
CASES += [
    Case("windows.best_fit.never_walked", ["/o:{user}", "/s", "/v", "top"], [
        AnyOrder(under("top", "{alias}", "inside"), under("top", "O", "in_o"),
                 under("top", "{alias}", "in_omega")),
        AnyOrder(under("top", "{alias}", directory=True), under("top", "O", directory=True),
                 under("top", "{alias}", directory=True)),
        summary(6, 6, 100),
    ], tree=["top/ｘ＼．．＼．．＼ｓｉｂ/inside", "sib/private.txt", "top/O/in_o", "top/Ω/in_omega"],
         values=BEST_FIT_VALUES, targets=("windows",)),
    Case("windows.best_fit.never_the_parent", ["/o:{user}", "/s", "/v", "top"], [
        under("top", "{alias}", "inner", "secret"),
        under("top", "{alias}", "inner", directory=True),
        under("top", "{alias}", directory=True),
        summary(3, 3, 100),
    ], tree=["top/ｘ＼．．＼．．/inner/secret"], values=BEST_FIT_VALUES, targets=("windows",)),
    Case("windows.best_fit.short", ["/o:{user}", "/short", "U"],
         [AnyOrder("{alias}", "O.txt")], tree=["U/Ω.txt", "U/O.txt"], values=OUTSIDE_VALUES,
         targets=("windows",)),
]

# The console's devices too are names of entries: their owner is the entry's.
CONSOLE_NAMES = ["CONIN$", "CONOUT$", "conin$.txt", "ConOut$.log"]
CASES.append(Case("owners.console_device_names", ["/o:{user}", "D"],
                  [kept("D{sep}", AnyOrder(*CONSOLE_NAMES))],
                  tree=[f"D/{name}" for name in CONSOLE_NAMES]))

# The short form of an entry named like a device is the entry's, not the
# device's.
SHORT_DEVICE_TREE = ["D/aux.txt", "D/NUL.txt", "D/com1.dir/"]
CASES += [
    Case("short.device_names.bare", ["/o:{user}", "/short", "D"],
         [kept("D{sep}", AnyOrder("aux.txt", "NUL.txt", "com1.dir{sep}"))],
         tree=SHORT_DEVICE_TREE),
    Case("short.device_names.whole_paths", ["/o:{user}", "/short", "/s", "D"],
         [AnyOrder("{sroot}{sep}D{sep}aux.txt", "{sroot}{sep}D{sep}NUL.txt",
                   "{sroot}{sep}D{sep}com1.dir{sep}")], tree=SHORT_DEVICE_TREE),
]

# The splitting of the command line, started with exactly these lines: each
# token that names a missing directory shows in its message as it was cut.
for name, line, expect in [
    ("quoted_stretch", 'tarvex /o:{user} "My Files\\*.doc"', ["a.doc"]),
    ("quotes_inside_a_token", 'tarvex /o:{user} a"b c"d\\x', [not_found("ab cd\\")]),
    ("open_quote_to_the_end", 'tarvex /o:{user} "gone\\x y', [not_found("gone\\")]),
    ("empty_pair_vanishes", 'tarvex /o:{user} "" /v gone\\x',
     [not_found("gone\\"), summary(0, 0, 0)]),
    ("empty_pair_inside_a_token", 'tarvex /o:{user} a""b\\x', [not_found("ab\\")]),
    ("control_blanks", "tarvex\x01/o:{user}\x1f/v\tgone\\x\x20",
     [not_found("gone\\"), summary(0, 0, 0)]),
    ("no_escape_character", 'tarvex /o:{user} a\\"b c\\x', [not_found("a\\b c\\")]),
    ("trailing_quote", 'tarvex /o:{user} /v "My Files\\a.doc" "', ["a.doc", summary(1, 1, 100)]),
    ("quoted_program", '"my tarvex" /o:{user} /v', ["My Files\\", summary(1, 1, 100)]),
]:
    CASES.append(Case(f"command_line.{name}", [], expect, tree=["My Files/a.doc", "My Files/b.txt"],
                      command_line=line, targets=("windows",)))
