// A directory that the walker found as a directory is entered only if it
// still is that directory: between the subdirectory pass and the moment the
// walker enters it, it may have been replaced by a symbolic link, which a
// change of directory by its path would follow out of the tree. So the
// search notes each directory it delivers, by its name and its record's
// inode, and the walker enters it by that name, which is opened relative to
// the directory being listed, without following a link, and compared with
// the note. Below the walk's start, a directory that a read-ahead worker
// listed whole is entered by the descriptor the worker read it by, handed
// with the listing under the inode that the search found it by, where its
// times prove that it was neither changed nor renamed since the
// worker opened it: no open and no check of the name on the walk's thread.
// The whole of entering a found directory is here; the current
// directory's own bookkeeping of the step (CurrentDirectory.cpp, StepDown)
// is the last of it.

#include "win32/posix/FoundDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "win32/posix/CurrentDirectory.h"
#include "win32/posix/DescriptorCache.h"
#include "win32/posix/DirectoryTimes.h"
#include "win32/posix/Errors.h"
#include "win32/posix/FileSystems.h"
#include "win32/posix/ReadAhead.h"
#include "win32/posix/Search.h"
#include "win32/posix/Walk.h"
#include "win32/posix/WalkRules.h"

namespace {

using Posix::Search;

Posix::FoundNote& Found() noexcept { return Posix::TheWalk().found; }

// Whether `fd` is the root of a mount, as the kernel says (statx, since
// Linux 5.8; an older kernel tells nothing, and a bind mount of the same
// file system is then refused as a directory put in the found one's place).
bool IsMountRoot(int fd) {
  struct statx status;
  return statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE, &status) == 0 &&
         (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// Whether the directory opened, whose stat is `entered`, is the one that
// `search` found. On another device it is a file system or subvolume
// mounted there, whose record holds the inode of what it covers. A mount
// point's record holds that inode whatever is mounted, a bind mount of the
// same file system too, so a mount root, as the kernel tells it, is taken
// as found; otherwise the record's inode must be the directory's, where the
// file system gives records their entries' inodes.
bool IsStillFound(Search& search, int fd, const struct stat& entered) {
  if (!S_ISDIR(entered.st_mode)) return false;
  const std::optional<Posix::Identity>& listed = ListedIdentity(search);
  if (!listed) return false;
  if (entered.st_dev != listed->device || entered.st_ino == Found().inode) return true;
  return IsMountRoot(fd) || !Posix::IsExactFileSystem(fd, entered.st_dev);
}

// Opens the directory that `search` found relative to the directory it
// lists, which is the current directory: through the search's descriptor,
// or through "." while the search has given its descriptor up. `readable`
// tells whether the descriptor can read it. The name is the entry itself,
// never a symbolic link's target.
int OpenFound(Search& search, bool& readable) {
  const int at = search.reader.open() ? search.reader.fd() : AT_FDCWD;
  return Posix::OpenToEnter(at, Found().name, O_NOFOLLOW, readable, &search);
}

bool ListsCurrentDirectory(const Search& search) {
  return search.reuse.ofCurrentDirectory &&
         search.reuse.directoryGeneration == Posix::CurrentDirectoryGeneration();
}

// Opens the directory found, to enter it: relative to the directory being
// listed, never through a symbolic link, and only when it is still the
// directory that the search found. -1 with the last error set on failure;
// else the descriptor, `entered` its identity, and `readable` whether it
// can read the directory (else it is an O_PATH descriptor, which enters
// only).
int OpenFoundDirectory(Posix::TimedStatus& entered, bool& readable) {
  Search& search = *Found().finder;
  Posix::Descriptor fd(OpenFound(search, readable));
  if (!fd.open()) {
    // A symbolic link or a file in its place is no directory to enter; any
    // other reason keeps its errno, whose words the walk's message gives.
    if (errno == ENOTDIR || errno == ELOOP) {
      SetLastError(ERROR_PATH_NOT_FOUND);
    } else {
      Posix::SetLastErrorFromErrno();
    }
    return -1;
  }
  if (!Posix::TimedFstat(fd.get(), entered) || !IsStillFound(search, fd.get(), entered.status)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return -1;
  }
  // The listing waits while the walk is below it.
  search.reader.SetAside();
  return fd.Release();
}

// Enters the directory found by the descriptor that a worker filed with
// its listing under the identity that the search found it by: that very
// directory, which the store held open since. Only while its times prove
// the listing current: that also proves that it was not renamed since the
// worker opened it by its path, so that it is entered only where its name
// would enter it. False, nothing changed, otherwise.
bool EnterServed(const Posix::Identity& parent, Posix::FiledListing& served,
                 std::string_view path) {
  Posix::Descriptor fd = std::move(served.directory);
  Posix::TimedStatus entered;
  // Where times prove nothing, the stat would be a round trip to no end.
  if (!Posix::IsExactFileSystem(fd.get(), parent.device) || !Posix::TimedFstat(fd.get(), entered) ||
      !S_ISDIR(entered.status.st_mode) ||
      !Posix::UnchangedSince(fd.get(), entered.status, served.start)) {
    Posix::TheWalk().readAhead.CloseOffTheWalk(std::move(fd));
    return false;
  }
  Posix::TheWalk().readAhead.NoteEnteringFoundDirectory(parent, false, {});
  Search& finder = *Found().finder;
  finder.reader.SetAside();
  if (!Posix::StepDown(std::move(fd), entered, finder, Found().Name(), {}, true, path))
    return false;
  Posix::KeepEnteredListing(std::move(served));
  return true;
}

}  // namespace

void Posix::NoteFound(Search& search, const Record* directory) {
  if (directory == nullptr) {
    ForgetFound(search);
    return;
  }
  Found().nameLength = std::strlen(directory->name);
  std::memcpy(Found().name, directory->name, Found().nameLength + 1);
  Found().inode = directory->inode;
  Found().finder = &search;
}

void Posix::ForgetFound(const Search& search) noexcept {
  if (Found().finder == &search) Found().finder = nullptr;
}

bool Posix::NamesFoundDirectory(std::string_view path) {
  if (Found().finder == nullptr || !ListsCurrentDirectory(*Found().finder)) return false;
  if (path.ends_with('/')) path.remove_suffix(1);
  return path == Found().Name();
}

std::optional<std::string_view> Posix::PathBelowFoundDirectory(std::string_view path) {
  if (Found().finder == nullptr || !ListsCurrentDirectory(*Found().finder)) return std::nullopt;
  const std::string_view name = Found().Name();
  if (!path.starts_with(name) || path.size() <= name.size() + 1 || path[name.size()] != '/') {
    return std::nullopt;
  }
  return path.substr(name.size() + 1);
}

BOOL Posix::EnterFoundDirectory(std::string_view path, std::string_view below) {
  const std::optional<Identity> parent = ListedIdentity(*Found().finder);
  // Below the walk's start, a directory that a worker listed is entered as
  // it was listed; the first step down starts the workers.
  std::optional<FiledListing> served;
  const Identity listed{parent ? parent->device : 0, Found().inode};
  if (parent && below.empty() && !AtWalkStart()) {
    served = TheWalk().readAhead.TakeFiledDirectory(listed);
    if (served && EnterServed(*parent, *served, path)) return TRUE;
  }
  TimedStatus entered;
  bool readable = false;
  Descriptor fd(OpenFoundDirectory(entered, readable));
  if (!fd.open()) return FALSE;
  if (!parent) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // The walk goes down from where it started: its tree is the read-ahead's.
  ReadAhead& readAhead = TheWalk().readAhead;
  if (readAhead.NoteEnteringFoundDirectory(*parent, AtWalkStart(), below)) {
    readAhead.Start(LeavesOutByPath() ? CurrentPath() : std::string());
  }
  if (!below.empty()) {
    Descriptor next(OpenToEnter(fd.get(), std::string(below).c_str(), 0, readable));
    if (!next.open() || !TimedFstat(next.get(), entered)) {
      SetChangeError(path);
      return FALSE;
    }
    fd = std::move(next);
  }
  // Where directory times prove nothing, the worker's listing serves the
  // directory entered by its name as the search there would have it serve.
  const bool servesEntered = served && SameIdentity(listed, entered.status) &&
                             ServesAsCurrent(fd.get(), entered.status, served->start);
  if (!StepDown(std::move(fd), entered, *Found().finder, Found().Name(), below, readable, path)) {
    return FALSE;
  }
  if (servesEntered) KeepEnteredListing(std::move(*served));
  return TRUE;
}
