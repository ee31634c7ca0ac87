// The calls with which the Windows build gets past the limits of its ANSI
// calls. Here those limits do not exist: a name is bytes, and every name a
// search gives names its entry; a path of any length is taken; and no name
// in a directory reaches a device.

#include "win32/posix/Windows.h"

HANDLE WINAPI TvxFindFirstFileA(LPCSTR mask, LPWIN32_FIND_DATAA entry) {
  return FindFirstFileA(mask, entry);
}

BOOL WINAPI TvxFindNextFileA(HANDLE search, LPWIN32_FIND_DATAA entry) {
  return FindNextFileA(search, entry);
}

DWORD WINAPI TvxGetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size) {
  return GetShortPathNameA(longPath, shortPath, size);
}

BOOL WINAPI TvxGetFileSecurityA(LPCSTR fileName, SECURITY_INFORMATION requested,
                                PSECURITY_DESCRIPTOR descriptor, DWORD length,
                                LPDWORD lengthNeeded) {
  return GetFileSecurityA(fileName, requested, descriptor, length, lengthNeeded);
}
