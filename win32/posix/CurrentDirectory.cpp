// The current directory.
//
// Every line the walker writes is built from the path it went by, so the
// walk must stay where that path leads. A change of directory by path
// resolves the path anew, through whatever has been put in a directory's
// place since it was listed (a symbolic link out of the tree, another
// directory). So the walker enters a subdirectory that its search found by
// that name, which is opened relative to the directory listed and checked
// to be the directory found (FoundDirectory.cpp), and comes back by "..",
// which returns to the directory it went down from, checked to be that
// directory, and by a path that still names it; when the path no longer
// does, the change fails and the walk ends there.
//
// The paths of the directories on the way down are one string: a step down
// appends a name, a step back cuts it off again, so a walk costs memory by
// the length of its path, not by its depth times that length, and the time
// of a step does not grow with the path either.

#include "win32/posix/CurrentDirectory.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win32/posix/CopyOut.h"
#include "win32/posix/CurrentStatus.h"
#include "win32/posix/Descriptor.h"
#include "win32/posix/DescriptorHolders.h"
#include "win32/posix/Errors.h"
#include "win32/posix/LongPaths.h"
#include "win32/posix/WayWatch.h"
#include "win32/posix/Windows.h"

namespace {

using Posix::Descriptor;
using Posix::Identity;

constexpr std::size_t kUnknownLength = std::string::npos;

// A directory that the walk went down from, to come back to.
struct Left {
  Identity identity;
  std::size_t pathLength;  // its path's length in reportedPath, or kUnknownLength
  std::uint64_t generation;
  Posix::Watch watch = -1;  // while the way is watched
};

// What the room remembers of the current directory and of the way down to
// it. Only SetCurrentDirectoryA (ChangeDirectory.cpp) changes the current
// directory in this program, so only the steps it makes (StepDown,
// ComeBack, a change by path) change this, besides the checks of the path
// that the searches ask for and GetCurrentDirectoryA's report of the path.
struct Position {
  // The generation of the current directory: a new number for every
  // directory entered, and the number it had again for the directory that
  // ".." comes back to, since that is checked to be the same directory.
  std::uint64_t currentGeneration = 0;
  std::uint64_t lastGeneration = 0;

  // What is known of the current directory since it was last changed: its
  // path, once GetCurrentDirectoryA has reported it or it was entered below
  // a reported path (empty until then); its identity when it was entered by
  // a descriptor; and that descriptor, when it can be read, for the next
  // search of "." to take over.
  std::string reportedPath;
  std::string pathToCheck;  // a part of it, kept to spare an allocation a check
  std::optional<Identity> enteredIdentity;
  Descriptor enteredDescriptor;

  // From the first directory that the walk went down from to the current
  // directory's parent.
  std::vector<Left> way;

  // Since the walk stepped into a found directory, whose path the step
  // checked: how many listings of it have begun, and whether a later one
  // found that the path no longer names it.
  bool pathUnchecked = false;
  unsigned listingsSinceStep = 0;
  bool lost = false;

  // Once the path has grown past what one call walks, every directory on the
  // way down is watched (WayWatch.cpp), the current one too.
  bool watchingWay = false;
  Posix::Watch currentWatch = -1;
};
Position position;

void StopWatchingWay() noexcept {
  for (Left& left : position.way) Posix::Unwatch(std::exchange(left.watch, -1));
  Posix::Unwatch(std::exchange(position.currentWatch, -1));
  position.watchingWay = false;
}

// Watches the directories the walk went down from, by their paths, which are
// all short enough to walk: the way has just grown past that. One whose path
// is not known stays unwatched.
void StartWatchingWay() {
  position.watchingWay = true;
  for (Left& left : position.way) {
    if (left.watch < 0 && left.pathLength < PATH_MAX) {
      left.watch =
          Posix::WatchPath(position.reportedPath.substr(0, left.pathLength), left.identity);
    }
  }
}

void Entered(std::optional<Identity> identity, std::uint64_t generation) noexcept {
  position.currentGeneration = generation;
  position.enteredIdentity = identity;
  position.enteredDescriptor.Reset();
  Posix::ForgetCurrentStatus();
}

void ChangedByPath() noexcept {
  StopWatchingWay();
  position.way.clear();
  position.reportedPath.clear();
  position.pathUnchecked = false;
  position.lost = false;
  Entered(std::nullopt, ++position.lastGeneration);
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

// `taken`: the stat that showed it.
bool IsDirectoryOf(int fd, const Identity& identity, Posix::TimedStatus& taken) {
  return fd >= 0 && Posix::TimedFstat(fd, taken) && SameIdentity(identity, taken.status);
}

// A path made of names alone, which the system reports the way it was
// walked: no "." or ".." to resolve.
bool IsPlainRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    if (name == "." || name == "..") return false;
    start = end + 1;
  }
  return true;
}

// Extends the reported path by `below`, a plain relative path, or forgets
// it when it cannot be known without asking the system.
void GoDownInReportedPath(std::string_view below) {
  if (position.reportedPath.empty()) return;
  while (below.ends_with('/')) below.remove_suffix(1);
  if (!IsPlainRelativePath(below)) {
    position.reportedPath.clear();
    return;
  }
  if (position.reportedPath != "/") position.reportedPath += '/';
  position.reportedPath += below;
}

// Closes the descriptor that TakeEnteredDescriptor would give, for a call
// that found the process without one.
bool DropEnteredDescriptor(const Posix::Search*) noexcept {
  if (!position.enteredDescriptor.open()) return false;
  position.enteredDescriptor.Reset();
  return true;
}

const Posix::DescriptorHolder holder(Posix::ReleaseOrder::kEnteredDirectory, DropEnteredDescriptor);

}  // namespace

bool Posix::AtWalkStart() noexcept { return position.way.empty(); }

BOOL Posix::StepDown(Descriptor fd, const TimedStatus& entered, const Identity& left,
                     std::string_view name, std::string_view below, bool readable,
                     std::string_view path) {
  const std::size_t length =
      position.reportedPath.empty() ? kUnknownLength : position.reportedPath.size();
  position.way.push_back(Left{left, length, position.currentGeneration});
  if (fchdir(fd.get()) != 0) {
    position.way.pop_back();
    Posix::SetChangeError(path);
    return FALSE;
  }
  GoDownInReportedPath(name);
  if (!below.empty()) GoDownInReportedPath(below);
  Entered(IdentityOf(entered.status), ++position.lastGeneration);
  NoteCurrentStatus(entered);
  if (readable) position.enteredDescriptor = std::move(fd);
  position.pathUnchecked = true;
  position.listingsSinceStep = 0;
  position.way.back().watch = std::exchange(position.currentWatch, -1);
  if (position.watchingWay || position.reportedPath.size() >= PATH_MAX) {
    if (!position.watchingWay) StartWatchingWay();
    position.currentWatch = Posix::WatchCurrentDirectory();
  }
  return TRUE;
}

namespace {

// Opens a directory to go back to, or to check, by an O_PATH descriptor:
// one to read it would cost a file system of the network a round trip more
// (its opendir), and the directory the walk comes back to is read, if at
// all, by the listing it kept of it.
int OpenToComeBack(int at, const char* path) {
  return Posix::OpenWithinBudget(
      [at, path] { return openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC); });
}

// Opens `path` to enter when it still names the directory of `identity`:
// walked in one call where it is short enough, else in pieces.
int OpenIfNamed(std::string_view path, const Identity& identity, Posix::TimedStatus& taken) {
  const std::string text(path);
  Descriptor fd(path.size() < PATH_MAX ? OpenToComeBack(AT_FDCWD, text.c_str())
                                       : Posix::OpenDirectoryPath(text, 0));
  return IsDirectoryOf(fd.get(), identity, taken) ? fd.Release() : -1;
}

// Whether the directory `at`, of `identity`, still has the last name of
// `path` in the directory above it, which is `above` when that is known:
// where a path is too long to walk again at every step, its last name is
// checked instead.
bool KeepsItsName(int at, std::string_view path, const Identity& identity, const Identity* above) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash + 1 >= path.size()) return false;
  const std::string name(path.substr(slash + 1));
  const Descriptor parent(OpenToComeBack(at, ".."));
  Posix::TimedStatus ofParent;
  struct stat status;
  return parent.open() && (above == nullptr || IsDirectoryOf(parent.get(), *above, ofParent)) &&
         fstatat(parent.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameIdentity(identity, status);
}

// The identity of the directory above the one that `back` steps back
// from the end of the way, if the way holds one.
const Identity* AboveOnTheWay(std::size_t back) {
  return position.way.size() > back ? &position.way[position.way.size() - 1 - back].identity
                                    : nullptr;
}

// Opens the directory that the walk went down from: by its path, which
// shows at once that the path still names it, or, where the path is too
// long to walk at every step back, by "..", checked to be that directory
// and to keep its name, unless a directory on the way has moved. `taken`:
// the stat of it that showed it to be that directory.
int OpenLeft(const Left& left, Posix::TimedStatus& taken) {
  if (left.pathLength == kUnknownLength) {
    Descriptor fd(OpenToComeBack(AT_FDCWD, ".."));
    return IsDirectoryOf(fd.get(), left.identity, taken) ? fd.Release() : -1;
  }
  const std::string_view path = std::string_view(position.reportedPath).substr(0, left.pathLength);
  if (left.pathLength < PATH_MAX || Posix::WayMoved()) {
    return OpenIfNamed(path, left.identity, taken);
  }
  Descriptor fd(OpenToComeBack(AT_FDCWD, ".."));
  if (IsDirectoryOf(fd.get(), left.identity, taken) &&
      KeepsItsName(fd.get(), path, left.identity, AboveOnTheWay(1))) {
    return fd.Release();
  }
  // The current directory may have moved while its parent stayed.
  return OpenIfNamed(path, left.identity, taken);
}

// Whether `path`, short enough to walk, still names the directory of
// `identity`. `taken`: the stat that showed it.
bool PathNames(const std::string& path, const Identity& identity, Posix::TimedStatus& taken) {
  return Posix::TimedStat(path.c_str(), taken) && SameIdentity(identity, taken.status);
}

// The current directory, entered as found below the reported path: by that
// path where it is short enough to walk again or a directory on the way has
// moved, else by its name in its parent, the directory the walk came down
// from.
bool ReportedPathNamesIt() {
  if (position.reportedPath.empty() || !position.enteredIdentity) return true;
  if (position.reportedPath.size() < PATH_MAX) {
    // One stat where an open, a stat and a close would tell no more; it is
    // kept for the checks of the listing that follows.
    Posix::TimedStatus taken;
    if (!PathNames(position.reportedPath, *position.enteredIdentity, taken)) return false;
    Posix::NoteCurrentStatus(taken);
    return true;
  }
  if (Posix::WayMoved()) {
    Posix::TimedStatus taken;
    return Descriptor(OpenIfNamed(position.reportedPath, *position.enteredIdentity, taken)).open();
  }
  return KeepsItsName(AT_FDCWD, position.reportedPath, *position.enteredIdentity, AboveOnTheWay(0));
}

}  // namespace

BOOL Posix::ComeBack(HeldDescriptorOf heldDescriptorOf) {
  const Left left = position.way.back();
  Posix::TimedStatus taken;
  // A stat of the path and a change by a descriptor held anyway tell as
  // much as opening the path, a stat of what opened, the change and a close.
  const bool shortPath = left.pathLength != kUnknownLength && left.pathLength < PATH_MAX;
  const int held = position.lost || !shortPath ? -1 : heldDescriptorOf(left.identity);
  Descriptor opened;
  int to = -1;
  if (held >= 0) {
    position.pathToCheck.assign(position.reportedPath, 0, left.pathLength);
    if (PathNames(position.pathToCheck, left.identity, taken)) to = held;
  } else if (!position.lost) {
    opened.Reset(OpenLeft(left, taken));
    to = opened.get();
  }
  if (to < 0 || fchdir(to) != 0) {
    // Not where the walk went down from, or no longer by its path.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  position.way.pop_back();
  if (left.pathLength != kUnknownLength) position.reportedPath.resize(left.pathLength);
  Entered(left.identity, left.generation);
  Posix::NoteCurrentStatus(taken);
  position.pathUnchecked = false;
  Posix::Unwatch(position.currentWatch);
  position.currentWatch = left.watch;
  return TRUE;
}

namespace {

// chdir walks at most PATH_MAX bytes; a longer path is walked in pieces.
BOOL EnterLongPath(std::string_view path) {
  const Descriptor fd(Posix::OpenDirectoryPath(path, 0));
  if (!fd.open() || fchdir(fd.get()) != 0) {
    Posix::SetChangeError(path);
    return FALSE;
  }
  ChangedByPath();
  return TRUE;
}

}  // namespace

BOOL Posix::ChangeByPath(const char* pathName) {
  const std::string_view path(pathName);
  if (chdir(pathName) != 0) {
    if (errno == ENAMETOOLONG) return EnterLongPath(path);
    SetChangeError(path);
    return FALSE;
  }
  ChangedByPath();
  return TRUE;
}

void Posix::SetChangeError(std::string_view path) {
  if (errno != ENOTDIR) {
    SetLastErrorFromErrno();
    return;
  }
  struct stat status;
  const bool isFile = stat(std::string(path).c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
  SetLastError(isFile ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
}

int Posix::OpenToEnter(int at, const char* path, bool& readable) {
  constexpr int kFlags = O_DIRECTORY | O_CLOEXEC;
  const auto openAs = [at, path](int flags) {
    return OpenWithinBudget([at, path, flags] { return openat(at, path, flags); });
  };
  const int fd = openAs(O_RDONLY | kFlags);
  readable = fd >= 0;
  if (fd >= 0 || errno != EACCES) return fd;
  return openAs(O_PATH | kFlags);
}

bool Posix::PathStillNamesCurrentDirectory() {
  if (!position.pathUnchecked || position.listingsSinceStep++ == 0) return true;
  position.pathUnchecked = false;
  position.lost = !ReportedPathNamesIt();
  return !position.lost;
}

std::uint64_t Posix::CurrentDirectoryGeneration() noexcept { return position.currentGeneration; }

std::optional<Posix::Identity> Posix::EnteredIdentity() noexcept {
  return position.enteredIdentity;
}

Posix::Descriptor Posix::TakeEnteredDescriptor() noexcept {
  return std::move(position.enteredDescriptor);
}

// The path known since the last change is given again without asking the
// system, as Windows gives the path it keeps.
DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  if (position.reportedPath.empty()) {
    try {
      std::optional<std::string> path = CurrentDirectory();
      if (!path) return 0;
      position.reportedPath = std::move(*path);
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
  }
  if (position.reportedPath.size() > Posix::kLongestText) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  if (buffer == nullptr && position.reportedPath.size() < size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Posix::CopyOrMeasure(position.reportedPath, buffer, size);
}
