// The calls with which the Windows build gets past the limits of its ANSI
// calls. Here those limits do not exist: a name is bytes, and every name a
// search gives names its entry (nor does the search give aliases); a path
// of any length is taken; and no name in a directory reaches a device.

#include "win32/posix/Windows.h"

BOOL WINAPI TvxNameNeedsAlias(LPCSTR, LPCSTR) { return FALSE; }

DWORD WINAPI TvxGetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size) {
  return GetShortPathNameA(longPath, shortPath, size);
}

BOOL WINAPI TvxGetFileSecurityA(LPCSTR fileName, SECURITY_INFORMATION requested,
                                PSECURITY_DESCRIPTOR descriptor, DWORD length,
                                LPDWORD lengthNeeded) {
  return GetFileSecurityA(fileName, requested, descriptor, length, lengthNeeded);
}
