// The Windows call surface that tarvex is written against.
//
// On Windows this is <windows.h> itself. Everywhere else it is our own
// declaration of the subset that tarvex calls (win32/posix/Windows.h),
// implemented over POSIX in win32/posix/. On both it declares the calls of
// tarvex's own that stand for some of the system's (win32/TvxCalls.h). This
// is the only header above win32/ that knows which platform it is built for;
// everything that includes it is platform-neutral. What the layers above
// need to know of the platform they run on, this header tells them in
// namespace Win32, named for it, so that a use such as Win32::kWalkByName
// says where it is decided.
#pragma once

#if defined(_WIN32)
#include "win32/windows/AnsiLimits.h"
#include "win32/windows/WindowsHeaders.h"
#else
#include <climits>

#include "win32/posix/Windows.h"
#endif

#include "win32/TvxCalls.h"

#include <string>
#include <string_view>

namespace Win32 {

#if defined(_WIN32)
/// The character that AddBackslash appends.
inline constexpr char kPathDelimiter = '\\';
/// The characters at which a path splits into directory part and name part.
/// The system takes a forward slash for a backslash, and so does the split.
inline constexpr std::string_view kPathSeparators = "\\:/";
/// The size of the buffer that the current directory is first read into,
/// its NUL included; a longer path is asked for again.
inline constexpr DWORD kMaxPath = MAX_PATH;
/// Windows hands a program one command line that the program splits itself.
inline constexpr bool kArgumentsComeSplit = false;
/// What ends every line the program writes.
inline constexpr std::string_view kLineEnd = "\r\n";
/// Messages and the last-resort report share standard output with the
/// listing, as a Windows console command's do.
inline constexpr bool kMessagesOnStdErr = false;
/// An LF of standard input is an ordinary character; lines end at CR.
inline constexpr bool kLineFeedEndsLine = false;
/// The options /0, /a, /x, --help and --version belong to the POSIX build;
/// here they stay patterns, as the program's grammar has it. An /o: name
/// that no account bears matches nothing, and the run goes on.
/// A directory not entered stays "Directory not found", whatever the reason,
/// and an entry whose owner cannot be read has the empty account name.
inline constexpr bool kPosixOptions = false;
/// Paths stay under the format limit, and so do the messages about them.
inline constexpr bool kMessagesLimited = true;
/// Accounts have no numbers that a user names them by.
inline constexpr std::string_view kAccountNumberSidPrefix = {};
/// The system keeps the current directory as a path: the walker enters a
/// subdirectory by the path it builds, reads back what the system made of
/// it, and comes back by its directory's path.
inline constexpr bool kWalkByName = false;
/// A change back that fails ends the run in the error report, as the walk
/// always has.
inline constexpr bool kWalkGoesOnPastLostDirectories = false;
/// Without recursion a match line is the entry's bare name, even for a
/// pattern with a directory part, as the program's lines always were.
inline constexpr bool kLinesKeepPatternDirectory = false;
/// A name that begins with a dot is passed over wherever the walk meets it,
/// also one that a pattern names without wildcards.
inline constexpr bool kLiteralDotNamesExamined = false;
/// The walk rules of the POSIX build's /a and /x; nothing to tell here.
inline void SetWalkRules(bool /*dotNamesListed*/, bool /*oneFileSystem*/) {}
/// Nor of /e.
inline void LeaveOutDirectory(const std::string& /*mask*/) {}
/// The status line belongs to the POSIX build: here no handle is taken for
/// a terminal.
inline DWORD TerminalColumns(HANDLE /*handle*/) { return 0; }
/// A console, or any other character device, gets each line as it ends.
inline bool HandsOverEveryLine(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_CHAR; }
/// A write to a pipe whose reader has gone fails as any other write does,
/// and the report says so.
inline void EndIfReaderGone(DWORD /*error*/) {}
/// The I/O error report of a failed write says the table's words alone.
inline constexpr bool kWriteErrorsInSystemWords = false;
/// Nothing is drawn that a signal would leave behind.
inline void SetFarewell(const char* /*text*/) {}
/// Ctrl-Z ends standard input, as text on Windows has it.
inline constexpr bool kCtrlZEndsInput = true;
/// Messages quote names and patterns byte for byte.
inline constexpr bool kControlsEscapedInMessages = false;
/// Not called: no handle is taken for a terminal (TerminalColumns).
inline std::string PrintableOnTerminal(std::string_view text) { return std::string(text); }
#else
inline constexpr char kPathDelimiter = '/';
inline constexpr std::string_view kPathSeparators = "/";
inline constexpr DWORD kMaxPath = PATH_MAX;
/// The shell has split the command line already; argv is taken as given.
inline constexpr bool kArgumentsComeSplit = true;
// POSIX text: lines end with LF, messages go to standard error so that the
// listing on standard output stays pure data, and an LF ends an input line
// as a CR or CR LF does.
inline constexpr std::string_view kLineEnd = "\n";
inline constexpr bool kMessagesOnStdErr = true;
inline constexpr bool kLineFeedEndsLine = true;
inline constexpr bool kPosixOptions = true;
/// Paths have no practical limit, and so messages about them have none.
inline constexpr bool kMessagesLimited = false;
/// An account is also named by its number (uid), as chown and find read a
/// decimal number that no account bears as its name: it stands for the SID
/// of this prefix and the number, which the layer gives an owner
/// (win32/posix/UserSids.cpp).
inline constexpr std::string_view kAccountNumberSidPrefix = "S-1-22-1-";
/// A path is resolved anew at every change, through whatever has been put
/// in a directory's place meanwhile. So the walker enters a subdirectory
/// that its search found by its name, and comes back by "..": the layer
/// checks each such step against the directory found and the directory
/// left, and reports a subdirectory entered so by the path the walker built
/// from its name (win32/posix/CurrentDirectory.cpp).
inline constexpr bool kWalkByName = true;
/// A directory that the walk cannot come back to (it was removed meanwhile,
/// or ".." no longer leads to it and its path no longer names it), which
/// the change back by ".." tells by ERROR_FILE_NOT_FOUND, is no reason to
/// end the run, since anyone who owns a directory could end another user's
/// walk so: it has its message, the rest of it is passed over, and the walk
/// goes on in the nearest directory on its way that it comes back to.
inline constexpr bool kWalkGoesOnPastLostDirectories = true;
/// Without recursion a match line starts with the pattern's directory as
/// the user wrote it (`sub/c`, `../x/b.txt`; the pattern itself and a slash
/// for a pattern that names a directory), as ls and find print a path that
/// the next command in a pipeline can take from where the user stands; a
/// pattern without a directory part keeps bare names.
inline constexpr bool kLinesKeepPatternDirectory = true;
/// A name that a pattern gives without wildcards is examined even if it
/// begins with a dot, as ls lists `.bashrc` when asked for it by name;
/// wildcards still pass over dot names.
inline constexpr bool kLiteralDotNamesExamined = true;
/// Tells the directory search the walk's rules: with `dotNamesListed`, a
/// name beginning with a dot is no hidden entry; with `oneFileSystem`, a
/// directory on another device than the pattern's directory is delivered as
/// a system directory, which the subdirectory pass does not enter.
inline void SetWalkRules(bool dotNamesListed, bool oneFileSystem) {
  TvxSetWalkRules(dotNamesListed ? TRUE : FALSE, oneFileSystem ? TRUE : FALSE);
}
/// Tells the directory search, and the read-ahead, to leave out every
/// directory whose name matches `mask` (its full path, for a mask that
/// holds the delimiter): such a directory is neither delivered nor read.
inline void LeaveOutDirectory(const std::string& mask) { TvxLeaveOutDirectory(mask.c_str()); }
/// The width in columns of the terminal that the handle writes to; 0 when
/// it writes to something else, where no status line is drawn.
inline DWORD TerminalColumns(HANDLE handle) { return TvxTerminalColumns(handle); }
/// Only a terminal gets each line as it ends; /dev/null and every other
/// device is written in blocks, as a file is.
inline bool HandsOverEveryLine(HANDLE handle) { return TvxTerminalColumns(handle) != 0; }
/// A write that finds the reader of a pipe gone (EPIPE) ends the run at
/// once, silently, by SIGPIPE, as POSIX filters end: `tarvex ... | head`
/// is no error.
inline void EndIfReaderGone(DWORD error) {
  if (error == ERROR_BROKEN_PIPE) TvxEndByBrokenPipe();
}
/// The I/O error report of a failed write adds the system's words to the
/// table's ("I/O error 112: No space left on device").
inline constexpr bool kWriteErrorsInSystemWords = true;
/// What goes to standard error before SIGINT, SIGTERM or SIGHUP ends the
/// process, or a reader's going does: `text`, which must stay alive while
/// it is set; nullptr for nothing.
inline void SetFarewell(const char* text) { TvxSetFarewell(text); }
/// Ctrl-Z is a byte like any other; no POSIX tool ends its input there.
inline constexpr bool kCtrlZEndsInput = false;
/// Messages show the control bytes of what they quote escaped (\n, \r,
/// \e, \xNN), so that no name can split a message or forge another.
inline constexpr bool kControlsEscapedInMessages = true;
/// The text as a terminal is to show it: each character that the user's
/// locale (LC_ALL, LC_CTYPE, LANG) cannot print, and each byte that is no
/// character in its encoding, as '?', as ls and find show names. The
/// process's own locale stays "C".
inline std::string PrintableOnTerminal(std::string_view text) {
  std::string shown(text.size(), '\0');
  shown.resize(TvxPrintableOnTerminal(text.data(), static_cast<DWORD>(text.size()), shown.data()));
  return shown;
}
#endif

/// Whether the byte is the first of a double-byte character of the system's
/// ANSI code page (IsDBCSLeadByte), whose second byte is then no character
/// of its own, a backslash neither. A byte below 0x80 is a character of its
/// own in every code page, so the system is asked about the others only.
inline bool IsLeadByte(char c) {
  return static_cast<unsigned char>(c) >= 0x80 && IsDBCSLeadByte(static_cast<BYTE>(c));
}

}  // namespace Win32

#if defined(_MSC_VER)
#include <intrin.h>
#define TVX_NOINLINE __declspec(noinline)
#define TVX_RETURN_ADDRESS() _ReturnAddress()
#else
#define TVX_NOINLINE __attribute__((noinline))
#define TVX_RETURN_ADDRESS() __builtin_return_address(0)
#endif
