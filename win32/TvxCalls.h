// The calls of tarvex's own that both builds have, declared once: each
// stands for a Windows call as tarvex needs it, and its prefix tells it from
// the system's. On Windows they get past what the ANSI calls cannot answer
// (win32/windows/AnsiLimits.h says where) and cache the account lookup
// (win32/windows/AccountCache.cpp); on POSIX, where those limits do not
// exist, they are the plain calls (win32/posix/AnsiLimits.cpp), and the
// account lookup keeps its names itself (win32/posix/UserSids.cpp).
#pragma once

// The Windows types alone, as each build has them: the system's headers, or
// the POSIX layer's own declarations.
#if defined(_WIN32)
#include "win32/windows/WindowsHeaders.h"
#else
#include "win32/posix/WindowsTypes.h"
#endif

/// FindFirstFileA, but that a found name the code page cannot carry is
/// given as the entry's alias: on Windows found by FindFirstFileW and given
/// as TvxFoundEntryA makes it.
HANDLE WINAPI TvxFindFirstFileA(LPCSTR mask, LPWIN32_FIND_DATAA entry);

/// FindNextFileA for a search that TvxFindFirstFileA opened; FindClose
/// closes it.
BOOL WINAPI TvxFindNextFileA(HANDLE search, LPWIN32_FIND_DATAA entry);

/// GetShortPathNameA for paths of any length and for entries named like
/// devices: on Windows a path of MAX_PATH characters or more is made full
/// and asked for in its \\?\ form through GetShortPathNameW, both ways
/// converted with the ANSI code page; a name whose last part is a device's
/// has that part's short form from the \\?\ form of its full path.
DWORD WINAPI TvxGetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size);

/// GetFileSecurityA of the entry itself: on Windows a name whose last part
/// is a device's, or ends in a dot or a blank, is read through the
/// \\?\ form of its full path, so that "not found" means the entry is gone.
BOOL WINAPI TvxGetFileSecurityA(LPCSTR fileName, SECURITY_INFORMATION requested,
                                PSECURITY_DESCRIPTOR descriptor, DWORD length,
                                LPDWORD lengthNeeded);

/// LookupAccountSidA, cached for the run, with the call's contract: the
/// same results, sizes and error codes as the system's call, hits and
/// misses alike.
BOOL WINAPI TvxLookupAccountSidA(LPCSTR systemName, PSID sid, LPSTR name, LPDWORD nameSize,
                                 LPSTR domainName, LPDWORD domainSize, PSID_NAME_USE use);
