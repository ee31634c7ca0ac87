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
#include "win32/posix/DescriptorHolders.h"
#include "win32/posix/Errors.h"
#include "win32/posix/LongPaths.h"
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
  // A stat of it showed links in its file system's tree, so that one that
  // shows none shows it removed. A file system that counts no links for
  // directories (some of FUSE) shows none all along.
  bool linked;
};

// What this file remembers of the current directory and of the way down to
// it. Only SetCurrentDirectoryA (ChangeDirectory.cpp) changes the current
// directory in this program, so only the steps it makes (StepDown,
// ComeBack, a change by path) change this, besides GetCurrentDirectoryA's
// report of the path.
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
  std::optional<Identity> enteredIdentity;
  Descriptor enteredDescriptor;
  // The listing that a worker filed with the descriptor it was entered by.
  std::optional<Posix::FiledListing> enteredListing;
  // Whether a stat of it showed links (Left::linked), once one was taken.
  std::optional<bool> linked;

  // From the first directory that the walk went down from to the current
  // directory's parent.
  std::vector<Left> way;
};
Position position;

void Entered(std::optional<Identity> identity, std::uint64_t generation) noexcept {
  position.currentGeneration = generation;
  position.enteredIdentity = identity;
  position.enteredDescriptor.Reset();
  position.enteredListing.reset();
  position.linked.reset();
  Posix::ForgetCurrentStatus();
}

void ChangedByPath() noexcept {
  position.way.clear();
  position.reportedPath.clear();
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

// Whether the current directory, which the walk is about to go down from,
// has links: as the last stat of it showed, else as one taken now, which
// only the directory a path entered needs, once.
bool CurrentDirectoryLinked() noexcept {
  if (position.linked) return *position.linked;
  struct stat status;
  position.linked = fstatat(AT_FDCWD, ".", &status, 0) == 0 && status.st_nlink > 0;
  return *position.linked;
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
  position.way.push_back(Left{left, length, position.currentGeneration, CurrentDirectoryLinked()});
  if (fchdir(fd.get()) != 0) {
    position.way.pop_back();
    Posix::SetChangeError(path);
    return FALSE;
  }
  GoDownInReportedPath(name);
  if (!below.empty()) GoDownInReportedPath(below);
  Entered(IdentityOf(entered.status), ++position.lastGeneration);
  NoteCurrentStatus(entered);
  position.linked = entered.status.st_nlink > 0;
  if (readable) position.enteredDescriptor = std::move(fd);
  return TRUE;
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
bool IsStillThere(int fd, const Left& left, Posix::TimedStatus& taken) {
  return fd >= 0 && Posix::TimedFstat(fd, taken) && SameIdentity(left.identity, taken.status) &&
         (taken.status.st_nlink > 0 || !left.linked);
}

// A descriptor of `left` to come back to it by, checked to be it and still
// there, or -1 when it is gone: through the descriptor `held`, which a
// search holds of it, if any; else by "..", which leads elsewhere when the
// current directory was moved out of it; else, only then, by its path,
// which still names it if it was not moved itself. `opened` keeps a
// descriptor opened for it, `taken` the stat that showed it.
int Reach(const Left& left, int held, Descriptor& opened, Posix::TimedStatus& taken) {
  if (held >= 0) return IsStillThere(held, left, taken) ? held : -1;
  opened.Reset(OpenToComeBack(AT_FDCWD, ".."));
  if (IsStillThere(opened.get(), left, taken)) return opened.get();
  if (left.pathLength == kUnknownLength) return -1;
  opened.Reset(Posix::OpenDirectoryPath(
      std::string_view(position.reportedPath).substr(0, left.pathLength), O_NOFOLLOW));
  return IsStillThere(opened.get(), left, taken) ? opened.get() : -1;
}

}  // namespace

BOOL Posix::ComeBack(HeldDescriptorOf heldDescriptorOf) {
  // Left behind either way: a directory that cannot be come back to is
  // gone from the way, and the next step back makes for the one above it.
  const Left left = position.way.back();
  position.way.pop_back();
  Posix::TimedStatus taken;
  Descriptor opened;
  const int to = Reach(left, heldDescriptorOf(left.identity), opened, taken);
  if (to < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (fchdir(to) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  if (left.pathLength != kUnknownLength) position.reportedPath.resize(left.pathLength);
  Entered(left.identity, left.generation);
  Posix::NoteCurrentStatus(taken);
  position.linked = taken.status.st_nlink > 0;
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

std::uint64_t Posix::CurrentDirectoryGeneration() noexcept { return position.currentGeneration; }

std::optional<Posix::Identity> Posix::EnteredIdentity() noexcept {
  return position.enteredIdentity;
}

Posix::Descriptor Posix::TakeEnteredDescriptor() noexcept {
  return std::move(position.enteredDescriptor);
}

void Posix::KeepEnteredListing(FiledListing listing) noexcept {
  position.enteredListing = std::move(listing);
}

std::optional<Posix::FiledListing> Posix::TakeEnteredListing() noexcept {
  return std::exchange(position.enteredListing, std::nullopt);
}

const std::string& Posix::CurrentPath() {
  if (position.reportedPath.empty()) {
    if (std::optional<std::string> path = CurrentDirectory()) {
      position.reportedPath = std::move(*path);
    }
  }
  return position.reportedPath;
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
