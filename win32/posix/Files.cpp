// The current directory and short path names.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "win32/posix/Descriptor.h"
#include "win32/posix/Errors.h"
#include "win32/posix/Files.h"
#include "win32/posix/FoundDirectory.h"
#include "win32/posix/LongPaths.h"
#include "win32/posix/Wildcard.h"
#include "win32/posix/Windows.h"

namespace {

std::uint64_t currentDirectoryGeneration = 0;

// What is known of the current directory since it was last changed, which
// only SetCurrentDirectoryA does in this program (the generation number
// rests on that as well): its path, once GetCurrentDirectoryA has reported
// it or it was entered as a directory found under a reported path (empty
// until then); its identity when it was entered by a descriptor; and that
// descriptor, when it can be read, for the next search of "." to take over.
std::string reportedPath;
std::optional<Posix::Identity> enteredIdentity;
Posix::Descriptor enteredDescriptor;

void Changed(std::optional<Posix::Identity> identity) noexcept {
  ++currentDirectoryGeneration;
  reportedPath.clear();
  enteredIdentity = identity;
  enteredDescriptor.Reset();
}

// The longest text whose length and NUL a DWORD can count.
constexpr std::size_t kLongestText = std::numeric_limits<DWORD>::max() - 1;

// Makes errno, left by a failed change into `path`, the last error. Windows
// tells a path that names a file (ERROR_DIRECTORY) from one that runs
// through a file on its way (ERROR_PATH_NOT_FOUND); POSIX reports ENOTDIR
// for both, so the path is looked at again, on the failure path only.
void SetChangeError(std::string_view path) {
  if (errno != ENOTDIR) {
    Posix::SetLastErrorFromErrno();
    return;
  }
  struct stat status;
  const bool isFile = stat(std::string(path).c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
  SetLastError(isFile ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
}

// The current directory; nothing (last error set) when it has none, as after
// it was removed.
std::optional<std::string> CurrentDirectory() {
  std::string path(256, '\0');
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) {
      Posix::SetLastErrorFromErrno();
      return std::nullopt;
    }
    path.resize(path.size() * 2);
  }
  path.resize(std::strlen(path.c_str()));
  return path;
}

// Copies `text` and its NUL into `buffer` when they fit in `size` bytes and
// returns its length; otherwise writes nothing and returns the size needed.
// `text` may lie inside `buffer`.
DWORD CopyOrMeasure(std::string_view text, LPSTR buffer, DWORD size) {
  if (text.size() >= size) return static_cast<DWORD>(text.size() + 1);
  // Every caller refuses a null buffer that the text would fit; the analyzer
  // loses that across the DWORD and size_t comparisons.
  // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker)
  std::memmove(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return static_cast<DWORD>(text.size());
}

// A path whose last component holds a wildcard is a mask, not a directory:
// it is refused without asking the file system, as Windows refuses it. Before
// the last separator a wildcard is an ordinary character of a POSIX name, so
// the directory "a*b" is entered by the path "a*b/".
bool EndsInMask(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return Posix::HasWildcard(last);
}

BOOL EnterDescriptor(int fd, std::string_view path, std::optional<Posix::Identity> identity) {
  if (fchdir(fd) != 0) {
    SetChangeError(path);
    return FALSE;
  }
  Changed(identity);
  return TRUE;
}

// A subdirectory that the walker's search found is entered from the
// directory being listed, and only while it is still the directory found:
// one replaced by a symbolic link since is not followed out of the tree.
//
// Its path is then known without asking the system: the reported path of
// the directory listed and the name found, which is what the system would
// report, as Windows itself answers GetCurrentDirectoryA from the path it
// was last given. The descriptor it was entered by is the one its listing
// reads.
BOOL EnterFoundDirectory(std::string_view path) {
  std::string foundPath = Posix::FoundDirectoryPath();
  Posix::Identity identity;
  bool readable = false;
  Posix::Descriptor fd(Posix::OpenFoundDirectory(identity, readable));
  if (!fd.open() || !EnterDescriptor(fd.get(), path, identity)) return FALSE;
  reportedPath = std::move(foundPath);
  if (readable) enteredDescriptor = std::move(fd);
  return TRUE;
}

// chdir walks at most PATH_MAX bytes; a longer path is walked in pieces.
BOOL EnterLongPath(std::string_view path) {
  const Posix::Descriptor fd(Posix::OpenDirectoryPath(path, 0));
  if (!fd.open()) {
    SetChangeError(path);
    return FALSE;
  }
  return EnterDescriptor(fd.get(), path, std::nullopt);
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
    if (Posix::NamesFoundDirectory(pathName)) return EnterFoundDirectory(pathName);
    if (chdir(pathName) != 0) {
      if (errno == ENAMETOOLONG) return EnterLongPath(pathName);
      SetChangeError(pathName);
      return FALSE;
    }
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  Changed(std::nullopt);
  return TRUE;
}

std::uint64_t Posix::CurrentDirectoryGeneration() noexcept { return currentDirectoryGeneration; }

std::optional<Posix::Identity> Posix::EnteredIdentity() noexcept { return enteredIdentity; }

Posix::Descriptor Posix::TakeEnteredDescriptor() noexcept { return std::move(enteredDescriptor); }

bool Posix::DropEnteredDescriptor() noexcept {
  if (!enteredDescriptor.open()) return false;
  enteredDescriptor.Reset();
  return true;
}

const std::string& Posix::ReportedCurrentDirectory() noexcept { return reportedPath; }

// The path known since the last change is given again without asking the
// system, as Windows gives the path it keeps.
DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  if (reportedPath.empty()) {
    try {
      std::optional<std::string> path = CurrentDirectory();
      if (!path) return 0;
      reportedPath = std::move(*path);
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
  }
  if (reportedPath.size() > kLongestText) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  if (buffer == nullptr && reportedPath.size() < size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CopyOrMeasure(reportedPath, buffer, size);
}

// POSIX file systems keep no 8.3 aliases: the short form of an existing path
// is the path itself. A dangling symbolic link exists (lstat finds it).
DWORD WINAPI GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size) {
  if (longPath == nullptr || *longPath == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string_view path(longPath);
  if (path.size() > kLongestText) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  struct stat status;
  if (lstat(longPath, &status) != 0 &&
      (errno != ENAMETOOLONG || Posix::LstatPath(path, &status) != 0)) {
    Posix::SetLastErrorFromErrno();
    return 0;
  }
  if (shortPath == nullptr && path.size() < size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CopyOrMeasure(path, shortPath, size);
}
