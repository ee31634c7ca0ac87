// Short path names. POSIX file systems keep no 8.3 aliases: the short form
// of an existing path is the path itself.

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "win32/posix/CopyOut.h"
#include "win32/posix/Errors.h"
#include "win32/posix/LongPaths.h"
#include "win32/posix/Walk.h"
#include "win32/posix/Windows.h"

// A dangling symbolic link exists (lstat finds it).
DWORD WINAPI GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size) {
  if (longPath == nullptr || *longPath == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string_view path(longPath);
  if (path.size() > Posix::kLongestText) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  struct stat status;
  if (Posix::LstatPath(Posix::TheWalk().At(), path, &status) != 0) {
    Posix::SetLastErrorFromErrno();
    return 0;
  }
  if (shortPath == nullptr && path.size() < size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Posix::CopyOrMeasure(path, shortPath, size);
}
