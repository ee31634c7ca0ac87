// Directory search over getdents64.
//
// A search handle is a heap Search that owns a directory descriptor and a
// buffer of the raw records that getdents64 fills. Entries come in the order
// the file system gives them, "." and ".." among them. Only the attributes
// that a record gives for free are filled in (directory, hidden, normal);
// sizes and times stay zero. Reading the records directly, rather than
// through opendir, spares the fstat that opendir makes of every directory.
//
// Every level of a recursive walk keeps its search open, so a tree deeper
// than the limit of open files runs out of descriptors. When a directory
// cannot be opened for that reason, the least recently used other search is
// suspended: it keeps the position after its last record and the identity of
// its directory (path, device and inode), closes its descriptor, and reopens
// on its next step. A directory that is no longer the same ends its search.
//
// The walker lists each directory twice: once for its subdirectories, then,
// after walking them, once for its entries. A directory whose listing fits
// in one buffer is read once: the second search goes over the same records
// again when the current directory is still the one listed and its times
// show that no entry came or went since, and reads it afresh otherwise.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win32/posix/Descriptor.h"
#include "win32/posix/DirectoryTimes.h"
#include "win32/posix/Errors.h"
#include "win32/posix/FileSystems.h"
#include "win32/posix/LongPaths.h"
#include "win32/posix/ReadAhead.h"
#include "win32/posix/ReadLink.h"
#include "win32/posix/SearchState.h"
#include "win32/posix/Wildcard.h"
#include "win32/posix/Windows.h"

namespace {

using Posix::Descriptor;
using Posix::Identity;

static_assert(sizeof(dirent64::d_name) <= MAX_PATH, "every entry name fits cFileName");
static_assert(sizeof(dirent64::d_off) == sizeof(off_t), "a record's position is an lseek offset");
static_assert(sizeof(dirent64::d_ino) == sizeof(ino_t), "a record's inode is a stat's");

// Room for the listing of a directory of some 6,000 entries, which is then
// read whole and need not be read again for the walker's second listing. A
// smaller directory leaves most of the buffer untouched, and so not in
// memory.
constexpr std::size_t kRecordBufferSize = 256 * 1024;

using RecordBuffer = std::unique_ptr<std::byte[]>;

// Record buffers outlive their searches: a walk opens and closes a search in
// every directory, and malloc hands a block this large back to the system
// when it is freed, only to ask for it again for the next search.
class BufferPool {
 public:
  RecordBuffer Take() {
    if (free_.empty()) return RecordBuffer(new std::byte[kRecordBufferSize]);
    RecordBuffer buffer = std::move(free_.back());
    free_.pop_back();
    return buffer;
  }
  void Give(RecordBuffer buffer) noexcept {
    if (buffer == nullptr || free_.size() >= kKept) return;
    try {
      free_.push_back(std::move(buffer));
    } catch (const std::bad_alloc&) {
      // The buffer is released with its pointer instead.
    }
  }

 private:
  static constexpr std::size_t kKept = 8;
  std::vector<RecordBuffer> free_;
};

BufferPool bufferPool;

// The fields of one getdents64 record, read at their offsets: the buffer
// holds records of different lengths, none of them a whole dirent64.
struct Record {
  const char* name;
  std::size_t nameBytes;  // the name, its NUL and the record's padding
  unsigned char type;
  ino_t inode;
  off_t next;  // the position just after this record
};

unsigned short RecordLength(const std::byte* at) {
  unsigned short length;
  std::memcpy(&length, at + offsetof(dirent64, d_reclen), sizeof length);
  return length;
}

ino_t RecordInode(const std::byte* at) {
  ino_t inode;
  std::memcpy(&inode, at + offsetof(dirent64, d_ino), sizeof inode);
  return inode;
}

Record ReadRecord(const std::byte* at, unsigned short length) {
  Record record;
  std::memcpy(&record.type, at + offsetof(dirent64, d_type), sizeof record.type);
  record.inode = RecordInode(at);
  std::memcpy(&record.next, at + offsetof(dirent64, d_off), sizeof record.next);
  record.name = reinterpret_cast<const char*>(at + offsetof(dirent64, d_name));
  record.nameBytes = length - offsetof(dirent64, d_name);
  return record;
}

struct Search {
  Search();
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  ~Search();

  Search* previous = nullptr;  // the list of live searches
  Search* following = nullptr;

  Descriptor fd;         // closed while suspended, and for a single entry
  RecordBuffer records;  // null while the descriptor is closed
  std::size_t filled = 0;
  std::size_t at = 0;
  std::string mask;
  bool everyName = false;
  bool ended = false;
  off_t resumeAt = 0;         // where the next record starts
  std::uint64_t lastUse = 0;  // for choosing whom to suspend
  bool suspendable = true;

  // Set when the search is suspended: the directory to reopen.
  std::string path;
  // The listed directory's, once a stat of it was taken.
  std::optional<Identity> identity;

  // The directory that the search's last step delivered, as its record
  // gave it, for the check when the walker enters it, and the path that
  // the listed directory was reported by when the search began.
  std::string listedPath;
  std::string foundName;
  ino_t foundInode = 0;

  // A search of "." can read its directory again as long as the current
  // directory has not changed since it was opened.
  bool ofCurrentDirectory = false;
  std::uint64_t directoryGeneration = 0;
  std::uint64_t closedInGeneration = 0;  // set when it is parked

  // A search of "." whose first read held every record of its directory can
  // go over them again while the directory is unchanged since `listingStart`.
  Posix::ListingStart listingStart;
  bool fromStart = true;  // the reads began at the directory's start
  unsigned reads = 0;     // reads that gave records
  bool whole = false;     // `records` holds every record of the directory
};

Search* liveSearches = nullptr;
std::uint64_t useClock = 0;

// The search whose last step delivered a directory.
Search* finder = nullptr;

Search::Search() : following(liveSearches) {
  if (following != nullptr) following->previous = this;
  liveSearches = this;
}

Search::~Search() {
  if (previous != nullptr) {
    previous->following = following;
  } else {
    liveSearches = following;
  }
  if (following != nullptr) following->previous = previous;
  if (finder == this) finder = nullptr;
  bufferPool.Give(std::move(records));
}

// The search closed last in the current directory, kept for the walker's
// second listing of the directory: it goes over the records it holds, or
// reads the directory again at the cost of an lseek where it would cost an
// open and a close.
std::unique_ptr<Search> parked;

// The path by which the kernel knows a descriptor's directory now.
std::optional<std::string> DescriptorPath(int fd) {
  return Posix::ReadLink(("/proc/self/fd/" + std::to_string(fd)).c_str());
}

void CloseDescriptor(Search& search) noexcept {
  search.fd.Reset();
  bufferPool.Give(std::move(search.records));
  search.filled = 0;
  search.at = 0;
  search.whole = false;
}

Identity IdentityOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

bool SameIdentity(const Identity& identity, const struct stat& status) {
  return identity.device == status.st_dev && identity.inode == status.st_ino;
}

// The listed directory's identity, taken from its descriptor the first time
// it is asked for; nothing when the descriptor gives no stat.
const std::optional<Identity>& ListedIdentity(Search& search) {
  struct stat status;
  if (!search.identity && search.fd.open() && fstat(search.fd.get(), &status) == 0) {
    search.identity = IdentityOf(status);
  }
  return search.identity;
}

bool Suspend(Search& search) {
  if (!ListedIdentity(search)) return false;
  std::optional<std::string> path = DescriptorPath(search.fd.get());
  if (!path || !path->starts_with('/')) return false;
  search.path = std::move(*path);
  CloseDescriptor(search);
  return true;
}

// The open search, other than `keep`, that gives its descriptor up most
// cheaply: one that has delivered everything, else the least recently used.
Search* Victim(const Search* keep) {
  Search* victim = nullptr;
  for (Search* search = liveSearches; search != nullptr; search = search->following) {
    if (search == keep || !search->fd.open()) continue;
    if (search->ended) return search;
    if (search->suspendable && (victim == nullptr || search->lastUse < victim->lastUse)) {
      victim = search;
    }
  }
  return victim;
}

// Frees one descriptor for `keep`, the read-ahead's before any search's; false
// when no other search holds one.
bool ReleaseDescriptor(const Search* keep) {
  if (Posix::ReleaseReadAheadDescriptors()) return true;
  if (parked != nullptr && parked.get() != keep) {
    parked.reset();
    return true;
  }
  while (Search* victim = Victim(keep)) {
    if (victim->ended) {
      CloseDescriptor(*victim);
      return true;
    }
    if (Suspend(*victim)) return true;
    victim->suspendable = false;
  }
  return false;
}

// Calls `open` for `search`, freeing descriptors of other searches while
// the process has none left. -1 with errno set on failure.
template <typename Open>
int OpenKeeping(const Search* search, Open open) {
  for (;;) {
    const int fd = open();
    if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
    const int error = errno;
    const bool released = ReleaseDescriptor(search);
    errno = error;
    if (!released) return -1;
  }
}

int OpenDirectory(const char* path, const Search* search) {
  return OpenKeeping(search, [path] { return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
}

void End(Search& search, DWORD error) {
  search.ended = true;
  SetLastError(error);
}

// Reopens a suspended search where it stopped; false (search ended) when
// its directory cannot be reopened or is another directory now.
bool Resume(Search& search) {
  Descriptor fd(OpenDirectory(search.path.c_str(), &search));
  if (!fd.open()) {
    End(search, Posix::ErrorFromErrno(errno));
    return false;
  }
  struct stat status;
  if (fstat(fd.get(), &status) != 0 || !SameIdentity(*search.identity, status) ||
      lseek(fd.get(), search.resumeAt, SEEK_SET) < 0) {
    End(search, ERROR_NO_MORE_FILES);
    return false;
  }
  search.records = bufferPool.Take();
  search.fd = std::move(fd);
  search.fromStart = false;
  return true;
}

// The next record, or nothing at the end (ERROR_NO_MORE_FILES) or after a
// read error (its code); either way the search has ended.
std::optional<Record> NextRecord(Search& search) {
  if (search.at >= search.filled) {
    if (search.whole) {
      End(search, ERROR_NO_MORE_FILES);
      return std::nullopt;
    }
    const ssize_t got = getdents64(search.fd.get(), search.records.get(), kRecordBufferSize);
    if (got <= 0) {
      search.whole = got == 0 && search.fromStart && search.reads == 1;
      End(search, got == 0 ? ERROR_NO_MORE_FILES : Posix::ErrorFromErrno(errno));
      return std::nullopt;
    }
    search.filled = static_cast<std::size_t>(got);
    search.at = 0;
    ++search.reads;
  }
  const std::byte* at = search.records.get() + search.at;
  const unsigned short length = RecordLength(at);
  search.at += length;
  Record record = ReadRecord(at, length);
  search.resumeAt = record.next;
  return record;
}

DWORD AttributesOf(const char* name, bool directory) {
  DWORD attributes = 0;
  if (directory) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (name[0] == '.') attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// Fills `data` but its name, field by field: clearing the whole record would
// touch all of its MAX_PATH bytes for every entry.
void FillAllButName(const char* name, bool directory, WIN32_FIND_DATAA* data) {
  data->dwFileAttributes = AttributesOf(name, directory);
  data->ftCreationTime = {};
  data->ftLastAccessTime = {};
  data->ftLastWriteTime = {};
  data->nFileSizeHigh = 0;
  data->nFileSizeLow = 0;
  data->dwReserved0 = 0;
  data->dwReserved1 = 0;
  data->cAlternateFileName[0] = '\0';
}

// `name` is shorter than MAX_PATH.
void Fill(std::string_view name, bool directory, WIN32_FIND_DATAA* data) {
  FillAllButName(name.data(), directory, data);
  std::memcpy(data->cFileName, name.data(), name.size());
  data->cFileName[name.size()] = '\0';
}

// The record's name is copied with its NUL and the padding after it, which
// spares measuring the name; a name and its NUL always fit in MAX_PATH.
void FillFromRecord(const Record& record, bool directory, WIN32_FIND_DATAA* data) {
  FillAllButName(record.name, directory, data);
  std::memcpy(data->cFileName, record.name, std::min(record.nameBytes, sizeof data->cFileName));
}

// A symbolic link is an entry of its own, never the directory it leads to.
// The entry's type costs a stat only when the file system leaves it unknown.
bool IsDirectory(const Search& search, const Record& record) {
  if (record.type != DT_UNKNOWN) return record.type == DT_DIR;
  struct stat status;
  return fstatat(search.fd.get(), record.name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(status.st_mode);
}

// Notes the directory that `search` delivers, for the check when the
// walker enters it; a step that delivers anything else clears the note.
void NoteFound(Search& search, const Record* directory) {
  if (directory == nullptr) {
    if (finder == &search) finder = nullptr;
    return;
  }
  search.foundName.assign(directory->name);
  search.foundInode = directory->inode;
  finder = &search;
}

// Delivers the next entry that matches the mask; false when the search has
// ended, with ERROR_NO_MORE_FILES or the error that ended it.
bool DeliverNext(Search& search, WIN32_FIND_DATAA* data) {
  if (search.ended) {
    SetLastError(ERROR_NO_MORE_FILES);
    NoteFound(search, nullptr);
    return false;
  }
  if (!search.fd.open() && !Resume(search)) {
    NoteFound(search, nullptr);
    return false;
  }
  search.lastUse = ++useClock;
  while (const std::optional<Record> record = NextRecord(search)) {
    if (search.everyName || Posix::MatchesMask(record->name, search.mask)) {
      const bool directory = IsDirectory(search, *record);
      FillFromRecord(*record, directory, data);
      NoteFound(search, directory ? &*record : nullptr);
      return true;
    }
  }
  NoteFound(search, nullptr);
  return false;
}

// "*" and "*.*" match every name; they spare the matcher a call per entry.
bool MatchesEveryName(std::string_view mask) { return mask == "*" || mask == "*.*"; }

// A mask without wildcards names one entry, found without reading the
// directory; it is delivered under the name the caller gave.
HANDLE FindOne(const char* pattern, const std::string& directory, std::string_view mask,
               WIN32_FIND_DATAA* data) {
  struct stat status;
  if (lstat(pattern, &status) != 0) {
    const int error = errno;
    // Windows tells a missing entry from a missing directory on the way.
    struct stat parent;
    const bool parentMissing = error == ENOENT && stat(directory.c_str(), &parent) != 0;
    SetLastError(parentMissing ? ERROR_PATH_NOT_FOUND : Posix::ErrorFromErrno(error));
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_unique<Search>();
  search->ended = true;
  Fill(mask, S_ISDIR(status.st_mode), data);
  return search.release();
}

// True when the records that `search` holds are the current directory's
// listing as it is now: the current directory is the listed one, on the
// same device, and its times show no entry came or went. The descriptor
// keeps the listed directory alive, so no other directory of its file
// system has its inode meanwhile.
bool HoldsCurrentListing(Search& search) {
  if (!search.whole) return false;
  const std::optional<Identity>& listed = ListedIdentity(search);
  struct stat status;
  return listed && stat(".", &status) == 0 && SameIdentity(*listed, status) &&
         Posix::UnchangedSince(search.fd.get(), status, search.listingStart);
}

// The parked search, going over its records again or reading its directory
// again from the start, when it is a search of the current directory as it
// is now.
std::unique_ptr<Search> Unpark() {
  std::unique_ptr<Search> search = std::move(parked);
  const std::uint64_t generation = Posix::CurrentDirectoryGeneration();
  if (search == nullptr || search->closedInGeneration != generation) return nullptr;
  if (HoldsCurrentListing(*search)) {
    search->at = 0;
  } else if (search->directoryGeneration == generation &&
             lseek(search->fd.get(), 0, SEEK_SET) == 0) {
    search->filled = 0;
    search->at = 0;
    search->listingStart = Posix::StartListing();
    search->fromStart = true;
    search->reads = 0;
    search->whole = false;
  } else {
    return nullptr;
  }
  search->resumeAt = 0;
  search->ended = false;
  return search;
}

// Whether a closed search is worth keeping for the next search of the
// current directory.
bool Parkable(const Search& search) {
  if (!search.ofCurrentDirectory || !search.fd.open()) return false;
  return search.directoryGeneration == Posix::CurrentDirectoryGeneration() || search.whole;
}

std::unique_ptr<Search> OpenSearch(const std::string& directory, bool ofCurrentDirectory) {
  if (ofCurrentDirectory) {
    if (std::unique_ptr<Search> search = Unpark()) return search;
  }
  auto search = std::make_unique<Search>();
  search->fd.Reset(OpenDirectory(directory.c_str(), search.get()));
  if (!search->fd.open()) {
    // The directory is not the pattern's last component: its absence is a
    // missing path to Windows.
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Posix::ErrorFromErrno(errno));
    return nullptr;
  }
  if (ofCurrentDirectory) Posix::NoteListing(search->fd.get());
  search->records = bufferPool.Take();
  search->ofCurrentDirectory = ofCurrentDirectory;
  if (ofCurrentDirectory) {
    search->identity = Posix::EnteredIdentity();
    search->listedPath = Posix::ReportedCurrentDirectory();
  }
  search->directoryGeneration = Posix::CurrentDirectoryGeneration();
  search->listingStart = Posix::StartListing();
  return search;
}

HANDLE FindMatches(const std::string& directory, bool ofCurrentDirectory, std::string_view mask,
                   WIN32_FIND_DATAA* data) {
  std::unique_ptr<Search> search = OpenSearch(directory, ofCurrentDirectory);
  if (search == nullptr) return INVALID_HANDLE_VALUE;
  search->mask.assign(mask);
  search->everyName = MatchesEveryName(mask);
  if (!DeliverNext(*search, data)) {
    if (GetLastError() == ERROR_NO_MORE_FILES) SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return search.release();
}

// "dir/mask" splits at the last '/'; a bare mask searches ".".
HANDLE StartSearch(const char* fileName, WIN32_FIND_DATAA* data) {
  const std::string_view pattern(fileName);
  const std::size_t slash = pattern.rfind('/');
  const std::string_view mask =
      slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
  if (mask.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (mask.size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  const bool ofCurrentDirectory = slash == std::string_view::npos;
  const std::string directory = ofCurrentDirectory ? std::string(".")
                                : slash == 0       ? std::string("/")
                                                   : std::string(pattern.substr(0, slash));
  if (!Posix::HasWildcard(mask)) return FindOne(fileName, directory, mask, data);
  return FindMatches(directory, ofCurrentDirectory, mask, data);
}

bool IsSearchHandle(HANDLE find) { return find != nullptr && find != INVALID_HANDLE_VALUE; }

}  // namespace

bool Posix::ReleaseSearchDescriptor() { return ReleaseDescriptor(nullptr); }

bool Posix::NamesFoundDirectory(std::string_view path) {
  if (finder == nullptr || finder->listedPath.empty()) return false;
  const std::string_view name = finder->foundName;
  if (path.ends_with('/')) path.remove_suffix(1);
  if (!path.ends_with(name)) return false;
  path.remove_suffix(name.size());
  if (!path.ends_with('/')) return false;
  if (path.size() > 1) path.remove_suffix(1);
  return path == finder->listedPath;
}

namespace {

constexpr int kEnterFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The caller's path for the found directory, without the separator behind
// it, through which even O_NOFOLLOW would follow a symbolic link.
std::string_view WithoutSeparator(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// Whether the directory opened, whose stat is `entered`, is the one that
// `search` found. On another device it is a file system mounted there,
// whose record holds the inode of the directory it covers; on the same
// device the record's inode must be the directory's, where the file system
// gives records their entries' inodes.
bool IsStillFound(Search& search, int fd, const struct stat& entered) {
  if (!S_ISDIR(entered.st_mode)) return false;
  const std::optional<Identity>& listed = ListedIdentity(search);
  if (!listed) return false;
  if (entered.st_dev != listed->device) return true;
  return entered.st_ino == search.foundInode || !Posix::IsExactFileSystem(fd, entered.st_dev);
}

// Opens the directory that `search` found relative to the directory it
// lists, or by the caller's path while the search has given its descriptor
// up.
int OpenFound(Search& search, std::string_view path) {
  if (!search.fd.open()) return Posix::OpenDirectoryPath(WithoutSeparator(path), O_NOFOLLOW);
  const auto openInListing = [&search] {
    return openat(search.fd.get(), search.foundName.c_str(), kEnterFlags);
  };
  return OpenKeeping(&search, openInListing);
}

}  // namespace

int Posix::OpenFoundDirectory(std::string_view path, Identity& entered) {
  Search& search = *finder;
  Descriptor fd(OpenFound(search, path));
  if (!fd.open()) {
    // A symbolic link or a file in its place is no directory to enter.
    SetLastError(errno == ENOTDIR || errno == ELOOP ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    return -1;
  }
  struct stat status;
  if (fstat(fd.get(), &status) != 0 || !IsStillFound(search, fd.get(), status)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return -1;
  }
  entered = IdentityOf(status);
  return fd.Release();
}

HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
  if (fileName == nullptr || findData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  try {
    return StartSearch(fileName, findData);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
}

BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData) {
  if (!IsSearchHandle(find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (findData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    return DeliverNext(*static_cast<Search*>(find), findData) ? TRUE : FALSE;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL WINAPI FindClose(HANDLE find) {
  if (!IsSearchHandle(find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::unique_ptr<Search> search(static_cast<Search*>(find));
  if (Parkable(*search)) {
    search->closedInGeneration = Posix::CurrentDirectoryGeneration();
    parked = std::move(search);
  }
  return TRUE;
}
