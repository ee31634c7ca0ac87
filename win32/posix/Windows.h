// The subset of the Windows API that tarvex calls, declared for Linux and
// implemented in this folder over POSIX calls and Linux's own. Each
// declaration keeps the Windows contract: names, types, return values and
// GetLastError codes are those of the Windows API, and the meaning of each
// Windows notion here is documented beside its implementation.
//
// The folder is named for the POSIX interface most of it stands on, but it
// serves Linux: directories are read with getdents64 (Records.cpp), a mount
// root and a directory's identity come from statx (FoundDirectory.cpp), a
// hash-indexed directory is told by FS_IOC_GETFLAGS (HashSlices.cpp) and
// the read-ahead's cost by RUSAGE_THREAD (WarmCache.cpp), the program's
// file by /proc/self/exe and the auxiliary vector (Console.cpp), file
// systems by their statfs magic numbers (FileSystems.cpp). A port to
// another POSIX system replaces those calls; CMake stops on a system it
// cannot serve.
#pragma once

#include <climits>
#include <cstdarg>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using CHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPDWORD = DWORD*;
using LPBOOL = BOOL*;
using HANDLE = void*;
using HMODULE = void*;
using PSID = void*;
using PSECURITY_DESCRIPTOR = void*;
using HLOCAL = void*;
using SECURITY_INFORMATION = DWORD;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

#define WINAPI

// A path's longest length on this platform, its terminating NUL included.
#define MAX_PATH PATH_MAX

// A constant pointer, as Windows has it, not a pointer to constant.
// NOLINTNEXTLINE(misc-misplaced-const)
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Standard handles.
inline constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
inline constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
inline constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

// File types.
inline constexpr DWORD FILE_TYPE_UNKNOWN = 0;
inline constexpr DWORD FILE_TYPE_DISK = 1;
inline constexpr DWORD FILE_TYPE_CHAR = 2;
inline constexpr DWORD FILE_TYPE_PIPE = 3;

// File attributes.
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

// Error codes.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_WRITE_PROTECT = 19;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BROKEN_PIPE = 109;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_NO_DATA = 232;
inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr DWORD ERROR_IO_DEVICE = 1117;
inline constexpr DWORD ERROR_NONE_MAPPED = 1332;
inline constexpr DWORD ERROR_INVALID_SID = 1337;
inline constexpr DWORD ERROR_INVALID_SECURITY_DESCR = 1338;
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// Security.
inline constexpr SECURITY_INFORMATION OWNER_SECURITY_INFORMATION = 0x01;

enum SID_NAME_USE {
  SidTypeUser = 1,
  SidTypeGroup,
  SidTypeDomain,
  SidTypeAlias,
  SidTypeWellKnownGroup,
  SidTypeDeletedAccount,
  SidTypeInvalid,
  SidTypeUnknown,
  SidTypeComputer,
};
using PSID_NAME_USE = SID_NAME_USE*;

// Version information.
inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[NAME_MAX + 1];  // a name, where Windows has room for a path
  CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard };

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

// Current directory (CurrentDirectory.cpp) and short names (ShortNames.cpp).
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
// The account lookup as tarvex calls it, cached for the run. On Windows it is
// a cache of tarvex's own in front of the system's call
// (win32/windows/AccountCache.h); here LookupAccountSidA keeps the names
// itself, and this is the same call.
BOOL WINAPI CachedLookupAccountSidA(LPCSTR systemName, PSID sid, LPSTR name, LPDWORD nameSize,
                                    LPSTR domainName, LPDWORD domainSize, PSID_NAME_USE use);
BOOL WINAPI LookupAccountNameA(LPCSTR systemName, LPCSTR accountName, PSID sid, LPDWORD sidSize,
                               LPSTR domainName, LPDWORD domainSize, PSID_NAME_USE use);
// The string form of a SID ("S-1-22-1-1005"), in memory that LocalFree releases.
BOOL WINAPI ConvertSidToStringSidA(PSID sid, LPSTR* stringSid);
// The length in bytes of a valid SID.
DWORD WINAPI GetLengthSid(PSID sid);
HLOCAL WINAPI LocalFree(HLOCAL memory);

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

// Where the Windows build gets past what its ANSI calls refuse, through the
// wide calls (win32/windows/AnsiLimits.h); the calls here have no such
// limits, and these are the same calls (AnsiLimits.cpp).
HANDLE WINAPI TvxFindFirstFileA(LPCSTR mask, LPWIN32_FIND_DATAA entry);
BOOL WINAPI TvxFindNextFileA(HANDLE search, LPWIN32_FIND_DATAA entry);
DWORD WINAPI TvxGetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size);
BOOL WINAPI TvxGetFileSecurityA(LPCSTR fileName, SECURITY_INFORMATION requested,
                                PSECURITY_DESCRIPTOR descriptor, DWORD length,
                                LPDWORD lengthNeeded);

// Text and version (Text.cpp).
DWORD WINAPI CharLowerBuffA(LPSTR text, DWORD length);
BOOL WINAPI IsDBCSLeadByte(BYTE byte);
BOOL WINAPI CharToOemA(LPCSTR source, LPSTR destination);
BOOL WINAPI OemToCharA(LPCSTR source, LPSTR destination);
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info);
