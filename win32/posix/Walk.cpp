// The walk and its current directory.
//
// Below where it started, the walk keeps its current directory as a
// descriptor of its own, and every path relative to it starts from that
// descriptor (Walk::At): a step down or back up changes the descriptor and
// never the process's current directory, which stands for the walk's only
// where the walk started, after a change by a path. That spares each step
// a change of the process's directory, and no call of the walk's follows a
// path that the system would resolve anew. A step checks what a change of
// directory would: that the directory may be searched.
//
// A change of directory by path resolves the path anew, through whatever
// has been put in a directory's place since it was listed (a symbolic link
// out of the tree, another directory). So the walker enters a subdirectory
// that its search found only by that name, opened relative to the directory
// listed without following a link, and only while it is the directory found
// (same inode, or a mount root). Below the walk's start, a directory that a
// read-ahead worker listed whole is entered by the descriptor the worker
// read it by, handed with the listing under the inode that the search found
// it by, where its times prove that it was neither changed nor renamed since
// the worker opened it: no open and no check of the name.
//
// The step back, "..", returns to the very directory the walk went down
// from: through the descriptor that the search of it holds, else by "..",
// checked by device and inode to be it, else, where ".." leads elsewhere
// (the directory below was moved out of it), by the path it had, checked
// alike; never by a path alone. The walk thus never reaches a directory that
// its own listings did not lead to, whatever is renamed meanwhile; a line's
// path named its entry when the walk entered the entry's directory, and an
// ancestor renamed later leaves later lines with the path it had, as under
// find. A directory that the walk cannot come back to, since it was removed
// meanwhile (a descriptor of it shows no links left) or is no longer where
// ".." leads and no longer has its path, is gone from the way: the change
// fails with ERROR_FILE_NOT_FOUND, the walk stays where it is, and the next
// ".." makes for the directory above it.
//
// The paths of the directories on the way down are one string: a step down
// appends a name, a step back cuts it off again, so a walk costs memory by
// the length of its path, not by its depth times that length.

#include "win32/posix/Walk.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "win32/posix/CopyOut.h"
#include "win32/posix/DirectorySearch.h"
#include "win32/posix/DirectoryTimes.h"
#include "win32/posix/Errors.h"
#include "win32/posix/LongPaths.h"
#include "win32/posix/Records.h"
#include "win32/posix/WalkRules.h"
#include "win32/posix/Wildcard.h"

namespace {

Posix::Walk walk;

timespec SteadyNow() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

// A path whose last component holds a wildcard is a mask, not a directory:
// it is refused without asking the file system, as Windows refuses it. Before
// the last separator a wildcard is an ordinary character of a POSIX name, so
// the directory "a*b" is entered by the path "a*b/", and the name of a
// directory that a search found names it whatever it holds.
bool EndsInMask(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return Posix::HasWildcard(last);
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

// The process's current directory; nothing (last error set) when it has
// none, as after it was removed.
std::optional<std::string> SystemCurrentDirectory() {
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

// Whether the process's effective capabilities hold `capability`.
bool HasCapability(unsigned capability) noexcept {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

// Whether the process may search the directory of the stat `status`, which
// `fd` refers to, as a change into it would check. The stat proves it for
// a process that may search any directory and for the directory's owner,
// whose permission bits are exact; anyone else asks the system, which
// knows the groups and any access list.
bool MaySearch(int fd, const struct stat& status) noexcept {
  static const bool searchesAll =
      HasCapability(CAP_DAC_READ_SEARCH) || HasCapability(CAP_DAC_OVERRIDE);
  static const uid_t user = geteuid();
  if (searchesAll) return true;
  if (status.st_uid == user) return (status.st_mode & S_IXUSR) != 0;
  return faccessat(fd, ".", X_OK, AT_EACCESS) == 0;
}

// Whether `fd` is the root of a mount, as the kernel says (statx, since
// Linux 5.8; an older kernel tells nothing, and a bind mount of the same
// file system is then refused as a directory put in the found one's place).
bool IsMountRoot(int fd) {
  struct statx status;
  return statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE, &status) == 0 &&
         (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

}  // namespace

Posix::Walk::Walk() noexcept { descriptors.AskFirst(&readAhead); }

Posix::Walk::~Walk() = default;

Posix::Walk& Posix::TheWalk() noexcept { return walk; }

bool Posix::ReleaseDescriptor(const CachedDescriptor* keep) noexcept {
  return walk.descriptors.GiveUpOne(keep);
}

bool Posix::Walk::TimedFstat(int fd, TimedStatus& taken) noexcept {
  taken.before = SteadyNow();
  return fstat(fd, &taken.status) == 0;
}

// --- The current directory.

void Posix::Walk::Entered(Descriptor fd, bool readable, std::optional<Identity> identity,
                          std::uint64_t generation) noexcept {
  readAhead.CloseOffTheWalk(std::exchange(here_.fd, std::move(fd)));
  here_.readable = readable;
  here_.generation = generation;
  here_.identity = identity;
  here_.listing.reset();
  here_.linked.reset();
  here_.status.reset();
}

int Posix::Walk::OpenHere(const CachedDescriptor* keep) {
  // The descriptor a directory was entered by reads it from its start
  // until a search has read through it; a copy shares its place.
  if (here_.readable) {
    here_.readable = false;
    const int fd = here_.fd.get();
    return OpenWithinBudget([fd] { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }, keep);
  }
  const int at = At();
  return OpenWithinBudget([at] { return openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); },
                          keep);
}

std::optional<Posix::FiledListing> Posix::Walk::TakeEnteredListing() noexcept {
  return std::exchange(here_.listing, std::nullopt);
}

bool Posix::Walk::StatHereSince(const ListingStart& since, struct stat& status) noexcept {
  if (!here_.status || Before(here_.status->before, since.steady)) {
    TimedStatus taken;
    taken.before = SteadyNow();
    if (fstatat(At(), ".", &taken.status, 0) != 0) return false;
    here_.status = taken;
  }
  status = here_.status->status;
  return true;
}

// Extends the reported path by `below`, a plain relative path, or forgets
// it when it cannot be known without asking the system.
void Posix::Walk::GoDownInReportedPath(std::string_view below) {
  std::string& path = here_.reportedPath;
  if (path.empty()) return;
  while (below.ends_with('/')) below.remove_suffix(1);
  if (!IsPlainRelativePath(below)) {
    path.clear();
    return;
  }
  if (path != "/") path += '/';
  path += below;
}

// Whether the current directory, which the walk is about to go down from,
// has links: as the last stat of it showed, else as one taken now, which
// only the directory a path entered needs, once.
bool Posix::Walk::HereLinked() noexcept {
  if (!here_.linked) {
    struct stat status;
    here_.linked = fstatat(At(), ".", &status, 0) == 0 && status.st_nlink > 0;
  }
  return *here_.linked;
}

const std::string& Posix::Walk::CurrentPath() {
  if (here_.reportedPath.empty()) {
    // Only the system knows the path: its current directory is made the
    // walk's first.
    if (here_.fd.open() && fchdir(here_.fd.get()) != 0) {
      SetLastErrorFromErrno();
      return here_.reportedPath;
    }
    if (std::optional<std::string> path = SystemCurrentDirectory()) {
      here_.reportedPath = std::move(*path);
    }
  }
  return here_.reportedPath;
}

// Windows tells a path that names a file (ERROR_DIRECTORY) from one that
// runs through a file on its way (ERROR_PATH_NOT_FOUND); POSIX reports
// ENOTDIR for both, so the path is looked at again, on the failure path
// only.
void Posix::Walk::SetChangeError(std::string_view path) const {
  if (errno != ENOTDIR) {
    SetLastErrorFromErrno();
    return;
  }
  struct stat status;
  const bool isFile =
      fstatat(At(), std::string(path).c_str(), &status, 0) == 0 && !S_ISDIR(status.st_mode);
  SetLastError(isFile ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
}

// Opens a directory to enter, with `flags` besides: for reading where
// allowed, so that its next search reads through the same descriptor, else
// by an O_PATH descriptor, which needs only the permission to enter.
// `readable` tells which. Short of descriptors, it frees one other than
// `keep`'s.
int Posix::Walk::OpenToEnter(int at, const char* path, int flags, bool& readable,
                             const CachedDescriptor* keep) {
  const int enterFlags = flags | O_DIRECTORY | O_CLOEXEC;
  const auto openAs = [at, path, keep](int openFlags) {
    return OpenWithinBudget([at, path, openFlags] { return openat(at, path, openFlags); }, keep);
  };
  const int fd = openAs(O_RDONLY | enterFlags);
  readable = fd >= 0;
  if (fd >= 0 || errno != EACCES) return fd;
  return openAs(O_PATH | enterFlags);
}

BOOL Posix::Walk::ChangeByPath(std::string_view path) {
  const std::string text(path);
  // A relative path starts from the walk's current directory: the
  // process's is made that one first.
  if (here_.fd.open() && fchdir(here_.fd.get()) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  if (chdir(text.c_str()) != 0) {
    if (errno != ENAMETOOLONG) {
      SetChangeError(path);
      return FALSE;
    }
    // chdir walks at most PATH_MAX bytes; a longer path is walked in pieces.
    const Descriptor fd(OpenDirectoryPath(AT_FDCWD, path, 0));
    if (!fd.open() || fchdir(fd.get()) != 0) {
      SetChangeError(path);
      return FALSE;
    }
  }
  way_.clear();
  here_.reportedPath.clear();
  Entered(Descriptor(), false, std::nullopt, ++lastGeneration_);
  return TRUE;
}

// Makes `fd`, the directory of the stat `entered`, the current directory: a
// step down from the current one, which the search that found it lists, by
// that search's found name and then `below` (a path below it, or empty).
// The reported path grows by those names, and ".." comes back to the
// directory left. `readable`: `fd` can read the directory, and the next
// search of "." reads through it.
BOOL Posix::Walk::StepDown(Descriptor fd, const TimedStatus& entered, bool readable,
                           std::string_view name, std::string_view below, std::string_view path) {
  if (!MaySearch(fd.get(), entered.status)) {
    errno = EACCES;
    SetChangeError(path);
    return FALSE;
  }
  DirectorySearch& from = *found_.finder;
  const std::size_t length =
      here_.reportedPath.empty() ? kUnknownLength : here_.reportedPath.size();
  way_.push_back(Level{*from.identity, length, here_.generation, HereLinked(), &from});
  from.wayLevel = way_.size() - 1;
  GoDownInReportedPath(name);
  if (!below.empty()) GoDownInReportedPath(below);
  Entered(std::move(fd), readable, IdentityOf(entered.status), ++lastGeneration_);
  here_.status = entered;
  here_.linked = entered.status.st_nlink > 0;
  return TRUE;
}

// A descriptor of `left` to come back to it by, checked to be it and still
// there, or -1 when it is gone: a copy of the one that the search of it
// holds, if any; else by "..", which leads elsewhere when the current
// directory was moved out of it; else, only then, by its path, which still
// names it if it was not moved itself. `opened` keeps it, `taken` the stat
// that showed it. The descriptor only enters: the directory the walk comes
// back to is read, if at all, by the listing it kept of it, and one to read
// it would cost a file system of the network a round trip more.
int Posix::Walk::Reach(const Level& left, Descriptor& opened, TimedStatus& taken) {
  const auto isStillThere = [&left, &taken](int fd) {
    return fd >= 0 && TimedFstat(fd, taken) && SameIdentity(left.identity, taken.status) &&
           (taken.status.st_nlink > 0 || !left.linked);
  };
  const auto open = [](auto call) { return OpenWithinBudget(call); };
  if (left.search != nullptr && left.search->reader.open()) {
    const int held = left.search->reader.fd();
    opened.Reset(open([held] { return fcntl(held, F_DUPFD_CLOEXEC, 0); }));
    return isStillThere(opened.get()) ? opened.get() : -1;
  }
  const int at = At();
  opened.Reset(open([at] { return openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC); }));
  if (isStillThere(opened.get())) return opened.get();
  if (left.pathLength == kUnknownLength) return -1;
  opened.Reset(OpenDirectoryPath(
      AT_FDCWD, std::string_view(here_.reportedPath).substr(0, left.pathLength), O_NOFOLLOW));
  return isStillThere(opened.get()) ? opened.get() : -1;
}

BOOL Posix::Walk::ComeBack() {
  // Left behind either way: a directory that cannot be come back to is
  // gone from the way, and the next step back makes for the one above it.
  const Level left = way_.back();
  way_.pop_back();
  TimedStatus taken;
  Descriptor opened;
  if (Reach(left, opened, taken) < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!MaySearch(opened.get(), taken.status)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (left.pathLength != kUnknownLength) here_.reportedPath.resize(left.pathLength);
  Entered(std::move(opened), false, left.identity, left.generation);
  here_.status = taken;
  here_.linked = taken.status.st_nlink > 0;
  return TRUE;
}

BOOL Posix::Walk::ChangeDirectory(std::string_view path) {
  if (path == ".." && !way_.empty()) return ComeBack();
  if (NamesFoundDirectory(path)) return EnterFound(path, {});
  if (EndsInMask(path)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (const std::optional<std::string_view> below = PathBelowFoundDirectory(path)) {
    return EnterFound(path, *below);
  }
  return ChangeByPath(path);
}

// --- The directory a search found.

void Posix::Walk::NoteFound(DirectorySearch& search, const Record* directory) {
  if (directory == nullptr) {
    if (found_.finder == &search) found_.finder = nullptr;
    return;
  }
  found_.nameLength = std::strlen(directory->name);
  std::memcpy(found_.name, directory->name, found_.nameLength + 1);
  found_.inode = directory->inode;
  found_.finder = &search;
}

void Posix::Walk::ForgetSearch(const DirectorySearch& search) noexcept {
  if (found_.finder == &search) found_.finder = nullptr;
  if (search.wayLevel < way_.size() && way_[search.wayLevel].search == &search) {
    way_[search.wayLevel].search = nullptr;
  }
}

bool Posix::Walk::ListsCurrentDirectory(const DirectorySearch& search) const {
  return search.reuse.ofCurrentDirectory && search.reuse.directoryGeneration == Generation();
}

// Whether `path` is the name of the directory that the last step of an open
// search of the current directory delivered, perhaps with a separator
// behind: how the walker enters a subdirectory that it found.
bool Posix::Walk::NamesFoundDirectory(std::string_view path) const {
  if (found_.finder == nullptr || !ListsCurrentDirectory(*found_.finder)) return false;
  if (path.ends_with('/')) path.remove_suffix(1);
  return path == found_.Name();
}

// What follows the found directory's name and a separator in `path`, when
// `path` goes on below that directory.
std::optional<std::string_view> Posix::Walk::PathBelowFoundDirectory(std::string_view path) const {
  if (found_.finder == nullptr || !ListsCurrentDirectory(*found_.finder)) return std::nullopt;
  const std::string_view name = found_.Name();
  if (!path.starts_with(name) || path.size() <= name.size() + 1 || path[name.size()] != '/') {
    return std::nullopt;
  }
  return path.substr(name.size() + 1);
}

// Whether the directory opened, whose stat is `entered`, is the one that
// `search` found. On another device it is a file system or subvolume
// mounted there, whose record holds the inode of what it covers. A mount
// point's record holds that inode whatever is mounted, a bind mount of the
// same file system too, so a mount root, as the kernel tells it, is taken
// as found; otherwise the record's inode must be the directory's, where the
// file system gives records their entries' inodes.
bool Posix::Walk::IsStillFound(DirectorySearch& search, int fd, const struct stat& entered) const {
  if (!S_ISDIR(entered.st_mode)) return false;
  const std::optional<Identity>& listed = ListedIdentity(search);
  if (!listed) return false;
  if (entered.st_dev != listed->device || entered.st_ino == found_.inode) return true;
  return IsMountRoot(fd) || !IsExactFileSystem(fd, entered.st_dev);
}

// Opens the directory found, to enter it: relative to the directory being
// listed (through the search's descriptor, or the walk's own while the
// search has given its descriptor up), by the entry's own name, never
// through a symbolic link, and only when it is still the directory that
// the search found. -1 with the last error set on failure; else the
// descriptor, `entered` its stat, and `readable` whether it can read the
// directory (else it is an O_PATH descriptor, which enters only).
int Posix::Walk::OpenFound(TimedStatus& entered, bool& readable) {
  DirectorySearch& search = *found_.finder;
  const int at = search.reader.open() ? search.reader.fd() : At();
  Descriptor fd(OpenToEnter(at, found_.name, O_NOFOLLOW, readable, &search));
  if (!fd.open()) {
    // A symbolic link or a file in its place is no directory to enter; any
    // other reason keeps its errno, whose words the walk's message gives.
    if (errno == ENOTDIR || errno == ELOOP) {
      SetLastError(ERROR_PATH_NOT_FOUND);
    } else {
      SetLastErrorFromErrno();
    }
    return -1;
  }
  if (!TimedFstat(fd.get(), entered) || !IsStillFound(search, fd.get(), entered.status)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return -1;
  }
  // The listing waits while the walk is below it.
  search.reader.SetAside();
  return fd.Release();
}

// Enters the directory found by the descriptor that a worker filed with its
// listing under the identity that the search found it by: that very
// directory, which the store held open since. Only while its times prove
// the listing current: that also proves that it was not renamed since the
// worker opened it by its path, so that it is entered only where its name
// would enter it. False, nothing changed, otherwise.
bool Posix::Walk::EnterServed(const Identity& parent, FiledListing& served, std::string_view path) {
  Descriptor fd = std::move(served.directory);
  TimedStatus entered;
  // Where times prove nothing, the stat would be a round trip to no end.
  if (!IsExactFileSystem(fd.get(), parent.device) || !TimedFstat(fd.get(), entered) ||
      !S_ISDIR(entered.status.st_mode) || !UnchangedSince(fd.get(), entered.status, served.start)) {
    readAhead.CloseOffTheWalk(std::move(fd));
    return false;
  }
  readAhead.NoteEnteringFoundDirectory(parent, false, {});
  found_.finder->reader.SetAside();
  if (!StepDown(std::move(fd), entered, true, found_.Name(), {}, path)) return false;
  here_.listing = std::move(served);
  return true;
}

// Enters the directory that the walker's search found, or, when `below` is
// not empty, a directory below it by that path, which the user named and
// whose links are followed: `path` is the found directory's name, a
// separator and `below`. FALSE with the last error set when it is not the
// directory found any more, or cannot be entered.
BOOL Posix::Walk::EnterFound(std::string_view path, std::string_view below) {
  const std::optional<Identity> parent = ListedIdentity(*found_.finder);
  // Below the walk's start, a directory that a worker listed is entered as
  // it was listed; the first step down starts the workers.
  std::optional<FiledListing> served;
  const Identity listed{parent ? parent->device : 0, found_.inode};
  if (parent && below.empty() && !way_.empty()) {
    served = readAhead.TakeFiledDirectory(listed);
    if (served && EnterServed(*parent, *served, path)) return TRUE;
  }
  TimedStatus entered;
  bool readable = false;
  Descriptor fd(OpenFound(entered, readable));
  if (!fd.open()) return FALSE;
  if (!parent) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // The walk goes down from where it started: its tree is the read-ahead's.
  if (readAhead.NoteEnteringFoundDirectory(*parent, way_.empty(), below)) {
    readAhead.Start(At(), LeavesOutByPath() ? CurrentPath() : std::string());
  }
  if (!below.empty()) {
    Descriptor next(OpenToEnter(fd.get(), std::string(below).c_str(), 0, readable, nullptr));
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
  if (!StepDown(std::move(fd), entered, readable, found_.Name(), below, path)) return FALSE;
  if (servesEntered) here_.listing = std::move(*served);
  return TRUE;
}

// --- The Windows calls.

BOOL WINAPI SetCurrentDirectoryA(LPCSTR pathName) {
  if (pathName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (*pathName == '\0') {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  try {
    return walk.ChangeDirectory(pathName);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

// The path known since the last change is given again without asking the
// system, as Windows gives the path it keeps.
DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  const std::string* path = nullptr;
  try {
    path = &walk.CurrentPath();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (path->empty()) return 0;
  if (path->size() > Posix::kLongestText) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  if (buffer == nullptr && path->size() < size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Posix::CopyOrMeasure(*path, buffer, size);
}
