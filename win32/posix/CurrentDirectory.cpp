// The current directory.
//
// A change of directory by path resolves the path anew, through whatever
// has been put in a directory's place since it was listed (a symbolic link
// out of the tree, another directory). So the walker enters a subdirectory
// that its search found by that name, which is opened relative to the
// directory listed and checked to be the directory found
// (FoundDirectory.cpp). Its step back, "..", returns to the very directory
// it went down from: through a descriptor of it that a search holds, else
// by "..", checked by device and inode to be it, else, where ".." leads
// elsewhere (the directory below was moved out of it), by the path it had,
// checked alike; never by a path alone. The walk thus never reaches a
// directory that its own listings did not lead to, whatever is renamed
// meanwhile; a line's path named its entry when the walk entered the
// entry's directory, and an ancestor renamed later leaves later lines with
// the path it had, as under find.
//
// A directory that the walk cannot come back to, since it was removed
// meanwhile (a descriptor of it shows no links left) or is no longer where
// ".." leads and no longer has its path, is gone from the way: the change
// fails with ERROR_FILE_NOT_FOUND, the walk stays where it is, and the next
// ".." makes for the directory above it.
//
// The paths of the directories on the way down are one string: a step down
// appends a name, a step back cuts it off again, so a walk costs memory by
// the length of its path, not by its depth times that length, and the time
// of a step does not grow with the path either.

#include "win32/posix/CurrentDirectory.h"

#include <fcntl.h>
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
#include "win32/posix/DescriptorCache.h"
#include "win32/posix/Errors.h"
#include "win32/posix/LongPaths.h"
#include "win32/posix/Search.h"
#include "win32/posix/Walk.h"
#include "win32/posix/Windows.h"

namespace {

using Posix::Descriptor;
using Posix::Identity;

using Posix::kUnknownLength;
using Posix::Level;

Posix::Here& WalkHere() noexcept { return Posix::TheWalk().here; }

void Entered(std::optional<Identity> identity, std::uint64_t generation) noexcept {
  WalkHere().generation = generation;
  WalkHere().identity = identity;
  WalkHere().entered.fd.Reset();
  Posix::TheWalk().descriptors.Forget(WalkHere().entered);
  WalkHere().listing.reset();
  WalkHere().linked.reset();
  Posix::ForgetCurrentStatus();
}

void ChangedByPath() noexcept {
  Posix::TheWalk().way.clear();
  WalkHere().reportedPath.clear();
  Entered(std::nullopt, ++Posix::TheWalk().lastGeneration);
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
  if (WalkHere().reportedPath.empty()) return;
  while (below.ends_with('/')) below.remove_suffix(1);
  if (!IsPlainRelativePath(below)) {
    WalkHere().reportedPath.clear();
    return;
  }
  if (WalkHere().reportedPath != "/") WalkHere().reportedPath += '/';
  WalkHere().reportedPath += below;
}

// Whether the current directory, which the walk is about to go down from,
// has links: as the last stat of it showed, else as one taken now, which
// only the directory a path entered needs, once.
bool CurrentDirectoryLinked() noexcept {
  if (WalkHere().linked) return *WalkHere().linked;
  struct stat status;
  WalkHere().linked = fstatat(AT_FDCWD, ".", &status, 0) == 0 && status.st_nlink > 0;
  return *WalkHere().linked;
}

}  // namespace

bool Posix::AtWalkStart() noexcept { return Posix::TheWalk().way.empty(); }

BOOL Posix::StepDown(Descriptor fd, const TimedStatus& entered, Search& from, std::string_view name,
                     std::string_view below, bool readable, std::string_view path) {
  Walk& walk = TheWalk();
  const std::optional<Identity>& left = ListedIdentity(from);
  const std::size_t length =
      walk.here.reportedPath.empty() ? kUnknownLength : walk.here.reportedPath.size();
  walk.way.push_back(Level{*left, length, walk.here.generation, CurrentDirectoryLinked(), &from});
  if (fchdir(fd.get()) != 0) {
    walk.way.pop_back();
    Posix::SetChangeError(path);
    return FALSE;
  }
  from.wayLevel = walk.way.size() - 1;
  GoDownInReportedPath(name);
  if (!below.empty()) GoDownInReportedPath(below);
  Entered(IdentityOf(entered.status), ++walk.lastGeneration);
  NoteCurrentStatus(entered);
  walk.here.linked = entered.status.st_nlink > 0;
  if (readable) {
    walk.here.entered.fd = std::move(fd);
    walk.descriptors.Use(walk.here.entered);
  }
  return TRUE;
}

void Posix::ForgetOnTheWay(const Search& search) noexcept {
  std::vector<Level>& way = TheWalk().way;
  if (search.wayLevel < way.size() && way[search.wayLevel].search == &search) {
    way[search.wayLevel].search = nullptr;
  }
}

namespace {

// Opens a directory to go back to by an O_PATH descriptor: one to read it
// would cost a file system of the network a round trip more (its opendir),
// and the directory the walk comes back to is read, if at all, by the
// listing it kept of it.
int OpenToComeBack(int at, const char* path) {
  return Posix::OpenWithinBudget(
      [at, path] { return openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC); });
}

// Whether `fd` is the directory that the walk left, `left`, and is still
// there: not removed since. `taken`: the stat that showed it.
bool IsStillThere(int fd, const Level& left, Posix::TimedStatus& taken) {
  return fd >= 0 && Posix::TimedFstat(fd, taken) && SameIdentity(left.identity, taken.status) &&
         (taken.status.st_nlink > 0 || !left.linked);
}

// A descriptor of `left` to come back to it by, checked to be it and still
// there, or -1 when it is gone: through the descriptor `held`, which a
// search holds of it (the search that found the directory below it), if
// any; else by "..", which leads elsewhere when the
// current directory was moved out of it; else, only then, by its path,
// which still names it if it was not moved itself. `opened` keeps a
// descriptor opened for it, `taken` the stat that showed it.
int Reach(const Level& left, int held, Descriptor& opened, Posix::TimedStatus& taken) {
  if (held >= 0) return IsStillThere(held, left, taken) ? held : -1;
  opened.Reset(OpenToComeBack(AT_FDCWD, ".."));
  if (IsStillThere(opened.get(), left, taken)) return opened.get();
  if (left.pathLength == kUnknownLength) return -1;
  opened.Reset(Posix::OpenDirectoryPath(
      std::string_view(WalkHere().reportedPath).substr(0, left.pathLength), O_NOFOLLOW));
  return IsStillThere(opened.get(), left, taken) ? opened.get() : -1;
}

}  // namespace

BOOL Posix::ComeBack() {
  // Left behind either way: a directory that cannot be come back to is
  // gone from the way, and the next step back makes for the one above it.
  std::vector<Level>& way = TheWalk().way;
  const Level left = way.back();
  way.pop_back();
  Posix::TimedStatus taken;
  Descriptor opened;
  const int held = left.search != nullptr ? left.search->reader.fd() : -1;
  const int to = Reach(left, held, opened, taken);
  if (to < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (fchdir(to) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  if (left.pathLength != kUnknownLength) WalkHere().reportedPath.resize(left.pathLength);
  Entered(left.identity, left.generation);
  Posix::NoteCurrentStatus(taken);
  WalkHere().linked = taken.status.st_nlink > 0;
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

int Posix::OpenToEnter(int at, const char* path, int flags, bool& readable, const Search* keep) {
  const int enterFlags = flags | O_DIRECTORY | O_CLOEXEC;
  const auto openAs = [at, path, keep](int openFlags) {
    return OpenWithinBudget([at, path, openFlags] { return openat(at, path, openFlags); }, keep);
  };
  const int fd = openAs(O_RDONLY | enterFlags);
  readable = fd >= 0;
  if (fd >= 0 || errno != EACCES) return fd;
  return openAs(O_PATH | enterFlags);
}

std::uint64_t Posix::CurrentDirectoryGeneration() noexcept { return WalkHere().generation; }

std::optional<Posix::Identity> Posix::EnteredIdentity() noexcept { return WalkHere().identity; }

Posix::Descriptor Posix::TakeEnteredDescriptor() noexcept {
  Walk& walk = TheWalk();
  walk.descriptors.Forget(walk.here.entered);
  return std::move(walk.here.entered.fd);
}

void Posix::KeepEnteredListing(FiledListing listing) noexcept {
  WalkHere().listing = std::move(listing);
}

std::optional<Posix::FiledListing> Posix::TakeEnteredListing() noexcept {
  return std::exchange(WalkHere().listing, std::nullopt);
}

const std::string& Posix::CurrentPath() {
  if (WalkHere().reportedPath.empty()) {
    if (std::optional<std::string> path = CurrentDirectory()) {
      WalkHere().reportedPath = std::move(*path);
    }
  }
  return WalkHere().reportedPath;
}

// The path known since the last change is given again without asking the
// system, as Windows gives the path it keeps.
DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  try {
    if (Posix::CurrentPath().empty()) return 0;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (WalkHere().reportedPath.size() > Posix::kLongestText) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  if (buffer == nullptr && WalkHere().reportedPath.size() < size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Posix::CopyOrMeasure(WalkHere().reportedPath, buffer, size);
}
