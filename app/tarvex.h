// The main module: its module-level variables and routines.
//
// Layout of the program:
//   app/main.cpp         the process entry, handed to the run-time library
//   app/tarvex.h         this header: what the files of the main module share
//   app/CommandLine.cpp  program entry, module-level variables, argument loop
//   app/OwnerNames.cpp   the user specifications of /o:, as the accounts read them
//   app/Messages.cpp     ErrorMsg and ExitProgram
//   app/RunLoop.cpp      the scan of every pattern and the summary line
//   app/Status.h         the status line of a run: counts, time, directory
//   app/Status.cpp       its clock and its drawing
//   app/Usage.cpp        the usage screen
//   app/Version.h.in     the version, which CMake fills in
//   app/tarvex.rc        the version record of the Windows program
//   app/ScanPath.cpp     the path walker, and which names it examines
//   app/MatchLine.cpp    match lines, and the owner that /l and /c show
//   app/OwnerFilter.cpp  the owner filter
//   app/OwnerCensus.cpp  the owner census of /c: entries and bytes per owner
//   platform/            Security (owner lookup), Win32pas (code pages, short
//                        names, platform check), StrFuncs (path joining)
//   rtl/                 the run-time library: arguments, strings, standard
//                        streams, formatting, directories and searches,
//                        exceptions and the end of the process
//   win32/               the Windows call surface, and its POSIX implementation
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Strings.h"

namespace tarvex {

/// The program's name in messages, whatever its file is called.
inline constexpr std::string_view kProgramName = "tarvex";

// Module-level variables, alive for the whole run.
extern std::unique_ptr<rtl::TStringList> UserList;  // user specifications, lower-cased
extern std::unique_ptr<rtl::TStringList> FileList;  // path patterns as written
extern std::string StartDir;   // the current directory at the start; empty until recorded
extern std::string StdinLine;  // the line last read from standard input
extern std::string CurArg;     // the current argument, lower-cased
extern bool Verbose;
extern bool ShortNames;
extern bool Recurse;
// Settings of the POSIX build only (Win32::kPosixOptions); false elsewhere.
extern bool NulTerminated;  // /0: match lines end with NUL, `-` reads NUL-ended patterns
extern bool DotNames;       // /a: names beginning with a dot are listed and entered
extern bool OneFileSystem;  // /x: directories on another device are listed, not entered
extern bool ListOwners;     // /l: each match line begins with its owner and a tab
extern bool CountOwners;    // /c: the owner census after the scan, in place of the lines
// /e: the masks of the directories left out of the walk, as given.
extern std::vector<std::string> LeftOutDirectories;
// Wide enough never to overflow, whatever the size of the tree.
extern std::int64_t ScannedCount;
extern std::int64_t MatchCount;

/// The program entry: usage screen, platform check, command line, run loop.
/// Ends the run through ExitProgram, ErrorMsg or the usage screen.
void ProgramEntry();

/// Parses arguments 1 to ParamCount() into the lists and the run settings,
/// reading standard input where "-" stands. The lists must exist.
void ParseArguments();

/// Writes "tarvex: <message>" as a message line (rtl/MessageStream.h), on
/// POSIX with the message's control bytes escaped (rtl::EscapedControls); a
/// non-zero code then ends the run through ExitProgram with it.
void ErrorMsg(std::string_view message, int code);

/// Changes back to StartDir, when it is set, and ends the process with the
/// code. A failed change ends the run in the last-resort report instead.
[[noreturn]] void ExitProgram(int code);

/// Scans every pattern of FileList, writes the summary line with /v,
/// releases the lists and ends the run with 0.
[[noreturn]] void RunLoop();

/// The summary line for the counts.
std::string SummaryLine(std::int64_t scanned, std::int64_t matches);

/// matches * 100 / scanned, rounded to the nearest integer with ties to even;
/// 0 when nothing was scanned.
std::int64_t MatchPercentage(std::int64_t scanned, std::int64_t matches);

/// Writes the usage screen and ends the process: 0 on a system of the NT
/// family, else a note and 2.
[[noreturn]] void ShowUsage();

/// Writes the usage screen followed by the options of the POSIX build, in
/// the screen's own style, and ends the process as the usage screen does
/// (--help of the POSIX build).
[[noreturn]] void ShowHelp();

/// Writes "tarvex <version>", the version in all its four numbers, and ends
/// the process with 0 (--version of the POSIX build).
[[noreturn]] void ShowVersion();

/// What a pattern's scan made of the pattern.
enum class PatternScan {
  kDirectory,    // it named a directory, all of which was listed: the pattern
                 // itself, or with recursion its name part in a subdirectory
  kNamePart,     // its name part was searched in its directory part (and,
                 // with recursion, below it)
  kNoDirectory,  // its directory part could not be entered; it has its message
};

/// Whether a pattern names nothing, for "tarvex: <pattern>: No such file or
/// directory": its name part is not empty, holds no wildcard and was searched
/// without finding an entry (`found`, the entries that its scan took). A
/// name that the walker never examines (IsListedName) is found by nothing,
/// whether it is there or not, so nothing is said of it.
bool NamesNothing(const std::string& pattern, PatternScan scan, std::int64_t found);

/// The message for a pattern that names nothing. One that begins with '-'
/// was most likely meant as an option, and the message says how those are
/// written.
std::string NamesNothingMessage(const std::string& pattern);

/// Scans one path pattern: settles its directory and mask, scans the
/// subdirectories first when recursing, then lists each entry of the mask
/// whose owner the user list selects. Leaves the current directory changed.
PatternScan ScanPath(const std::string& pattern, const rtl::TStringList& users, bool shortNames,
                     bool recurse);

/// Whether a mask holds a wildcard: without one it names a single entry.
bool HasWildcard(std::string_view mask);

/// Whether the walker examines an entry of this name: any name but "." and
/// ".." with /a (DotNames), else a name that does not begin with a dot.
/// `writtenLiterally`: a pattern gave the name without wildcards, which
/// where the platform says so (Win32::kLiteralDotNamesExamined) has a
/// dot name examined too.
bool IsListedName(const char* name, bool writtenLiterally);

/// Whether an entry whose owner has the account name is listed.
bool OwnerMatches(std::string_view account, const rtl::TStringList& users);

/// The same for an owner whose SID is known too (its string form, empty
/// when unknown): a specification names the owner by its account name or
/// by its SID, resolvable or not.
bool OwnerMatches(std::string_view account, std::string_view ownerSid,
                  const rtl::TStringList& users);

/// Whether a specification of `users` could name an owner by its SID: only
/// then is each owner's SID put in its string form.
bool NamesSomeSid(const rtl::TStringList& users);

/// The user specification that an /o: argument stands for, from its text
/// after "/o:" as given: lower-cased, and where accounts have numbers
/// (Win32::kAccountNumberSidPrefix) a decimal number that no account
/// bears as its name made the SID of that number. On the POSIX build
/// (Win32::kPosixOptions) a name that no account bears, without regard
/// to case as the filter compares names, is noted for StopAtUnknownAccounts;
/// an empty name, a number and a SID never are.
std::string UserSpecification(std::string_view given);

/// Writes "tarvex: <name>: no such account" for each name noted by
/// UserSpecification, once per name, in the order first given, and then
/// ends the run with 1; returns when no name was noted.
void StopAtUnknownAccounts();

/// Writes a match line on standard output and checks the write: ended with
/// NUL under /0 (NulTerminated), else with the line end. Without /0 a line
/// that holds an LF (and on POSIX a CR) would read as several: it is not
/// written, and the message "tarvex: <line>: holds a line end; use /0"
/// shows it with its control bytes escaped (rtl::EscapedControls). The
/// entry is a match all the same. The entry's path begins at `pathStart`
/// (after the owner and the tab that /l puts first), and only the path is
/// looked at and shown. A terminal is shown the owner and the path as
/// Win32::PrintableOnTerminal makes them, the tab between them as it is.
void WriteMatchLine(const std::string& line, std::size_t pathStart = 0);

/// How /l and /c show an owner: its account name; for an owner without one
/// its SID (`ownerSid`), less Win32::kAccountNumberSidPrefix where it
/// begins with that (the bare uid, as ls -l shows it); "?" when not even
/// the SID is known.
std::string_view OwnerShown(std::string_view account, std::string_view ownerSid);

/// Counts a match in the owner census (/c): one entry of `owner`, and its
/// `size` in bytes unless it is a directory. Memory grows with the owners,
/// never with the entries.
void CountInCensus(std::string_view owner, bool directory, std::int64_t size);

/// Writes the census on standard output: per owner "<entries> <bytes>
/// <owner>", the numbers right-aligned, the most bytes first and owners of
/// as many in the order of their names, then "<entries> <bytes> total".
void WriteCensus();

}  // namespace tarvex
