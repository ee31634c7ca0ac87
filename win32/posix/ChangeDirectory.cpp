// SetCurrentDirectoryA: which way a path changes the current directory.
// ".." after a step down comes back the way the walk went down, through the
// descriptor of the search it went down from while that search holds one
// (CurrentDirectory.cpp); the name of the directory
// that the walker's search just delivered, or a path below it, enters that
// very directory (FoundDirectory.cpp), whose entry ends in the current
// directory's own step down; any other path is resolved by the system. So
// this stands above both files, and neither includes the other's way back.

#include <new>
#include <optional>
#include <string_view>

#include "win32/posix/CurrentDirectory.h"
#include "win32/posix/FoundDirectory.h"
#include "win32/posix/Wildcard.h"
#include "win32/posix/Windows.h"

namespace {

// A path whose last component holds a wildcard is a mask, not a directory:
// it is refused without asking the file system, as Windows refuses it. Before
// the last separator a wildcard is an ordinary character of a POSIX name, so
// the directory "a*b" is entered by the path "a*b/".
bool EndsInMask(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return Posix::HasWildcard(last);
}

BOOL ChangeDirectory(const char* pathName) {
  const std::string_view path(pathName);
  if (path == ".." && !Posix::AtWalkStart()) {
    return Posix::ComeBack();
  }
  if (Posix::NamesFoundDirectory(path)) return Posix::EnterFoundDirectory(path, {});
  if (const std::optional<std::string_view> below = Posix::PathBelowFoundDirectory(path)) {
    return Posix::EnterFoundDirectory(path, *below);
  }
  return Posix::ChangeByPath(pathName);
}

}  // namespace

BOOL WINAPI SetCurrentDirectoryA(LPCSTR pathName) {
  if (pathName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (*pathName == '\0' || EndsInMask(pathName)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  try {
    return ChangeDirectory(pathName);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}
