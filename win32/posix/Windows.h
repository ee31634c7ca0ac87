// The subset of the Windows API that tarvex calls, declared for Linux and
// implemented in this folder over POSIX calls and Linux's own. Each
// declaration keeps the Windows contract: names, types, return values and
// GetLastError codes are those of the Windows API, and the meaning of each
// Windows notion here is documented beside its implementation. The types and
// constants are apart, in WindowsTypes.h.
//
// The folder is named for the POSIX interface most of it stands on, but it
// serves Linux: directories are read with getdents64 (Records.cpp), a mount
// root and a directory's identity come from statx (Walk.cpp), a
// hash-indexed directory is told by FS_IOC_GETFLAGS (HashSlices.cpp) and
// the read-ahead's cost by RUSAGE_THREAD (WarmCache.cpp), the program's
// file by /proc/self/exe and the auxiliary vector (Console.cpp), file
// systems by their statfs magic numbers (DirectoryTimes.cpp). A port to
// another POSIX system replaces those calls; CMake stops on a system it
// cannot serve.
#pragma once

#include <cstdarg>

#include "win32/TvxCalls.h"
#include "win32/posix/WindowsTypes.h"

// Errors (Errors.cpp).
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD code);
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
// The system's words for an error code, FORMAT_MESSAGE_FROM_SYSTEM into the
// caller's buffer only: here the words of an errno, that which made the last
// error when `messageId` is the last error, else one that the code stands
// for (ERROR_ACCESS_DENIED gives "Permission denied"). 0, with
// ERROR_MR_MID_NOT_FOUND, for a code that stands for none.
DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                            LPSTR buffer, DWORD size, va_list* arguments);

// Process, module and standard streams (Console.cpp).
LPSTR WINAPI GetCommandLineA();
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
HANDLE WINAPI GetStdHandle(DWORD which);
DWORD WINAPI GetFileType(HANDLE file);
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, void* overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
                      void* overlapped);
[[noreturn]] void WINAPI ExitProcess(UINT exitCode);

// Current directory (Walk.cpp) and short names (ShortNames.cpp).
BOOL WINAPI SetCurrentDirectoryA(LPCSTR pathName);
DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer);
DWORD WINAPI GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size);

// Directory search (Find.cpp).
HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData);
BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData);
BOOL WINAPI FindClose(HANDLE find);

// An entry's attributes and size (FileAttributes.cpp): the directory bit and
// the size alone, times zero.
BOOL WINAPI GetFileAttributesExA(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID info);

// Security: owners and accounts, each user as a SID (UserSids.cpp).
BOOL WINAPI GetFileSecurityA(LPCSTR fileName, SECURITY_INFORMATION requested,
                             PSECURITY_DESCRIPTOR descriptor, DWORD length, LPDWORD lengthNeeded);
BOOL WINAPI GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID* owner,
                                       LPBOOL ownerDefaulted);
BOOL WINAPI LookupAccountSidA(LPCSTR systemName, PSID sid, LPSTR name, LPDWORD nameSize,
                              LPSTR domainName, LPDWORD domainSize, PSID_NAME_USE use);
BOOL WINAPI LookupAccountNameA(LPCSTR systemName, LPCSTR accountName, PSID sid, LPDWORD sidSize,
                               LPSTR domainName, LPDWORD domainSize, PSID_NAME_USE use);
// The string form of a SID ("S-1-22-1-1005"), in memory that LocalFree releases.
BOOL WINAPI ConvertSidToStringSidA(PSID sid, LPSTR* stringSid);
// The length in bytes of a valid SID.
DWORD WINAPI GetLengthSid(PSID sid);
HLOCAL WINAPI LocalFree(HLOCAL memory);

// The calls of tarvex's own that this build alone has; those that both
// builds have are in win32/TvxCalls.h.

// The walk's rules of the POSIX build's /a and /x (WalkRules.cpp); not a
// Windows call: Win32::SetWalkRules is its one caller.
void WINAPI TvxSetWalkRules(BOOL dotNamesListed, BOOL oneFileSystem);
// Leaves out of the walk the directories that the mask of /e matches
// (WalkRules.cpp); not a Windows call: Win32::LeaveOutDirectory is its one
// caller.
void WINAPI TvxLeaveOutDirectory(LPCSTR mask);

// The width in columns of the terminal that the handle writes to, 0 when it
// writes to none (Console.cpp); not a Windows call: Win32::TerminalColumns
// is its one caller.
DWORD WINAPI TvxTerminalColumns(HANDLE handle);

// Puts into `shown` (`size` bytes) the `size` bytes of `text` as a terminal
// is to show them in the user's locale, and returns their length, at most
// `size` (Locale.cpp); not a Windows call: Win32::PrintableOnTerminal is
// its one caller.
DWORD WINAPI TvxPrintableOnTerminal(LPCSTR text, DWORD size, LPSTR shown);

// Ends the process by SIGPIPE, whatever its disposition was, after the
// farewell (Console.cpp): what a POSIX filter does when its reader has gone.
// Not a Windows call: Win32::EndIfReaderGone is its one caller.
[[noreturn]] void WINAPI TvxEndByBrokenPipe();

// What goes to standard error when SIGINT, SIGTERM or SIGHUP ends the
// process, or TvxEndByBrokenPipe does: `text` (NUL-terminated, kept by the
// caller for as long as it is set), or nothing for NULL (Console.cpp). Not a
// Windows call: Win32::SetFarewell is its one caller.
void WINAPI TvxSetFarewell(LPCSTR text);

// Text and version (Text.cpp).
DWORD WINAPI CharLowerBuffA(LPSTR text, DWORD length);
BOOL WINAPI IsDBCSLeadByte(BYTE byte);
BOOL WINAPI CharToOemA(LPCSTR source, LPSTR destination);
BOOL WINAPI OemToCharA(LPCSTR source, LPSTR destination);
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info);
