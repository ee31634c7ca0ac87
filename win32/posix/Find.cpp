// Directory search over getdents64.
//
// A search handle is a heap DirectorySearch (DirectorySearch.h). Each part of the layer that
// works on searches does one thing to it: Records.cpp reads its
// directory's records, the walk's descriptor cache (DescriptorCache.cpp)
// has it give its descriptor up when the process runs out of them, and it
// reopens here on its next step; the listing cache (ListingCache.cpp)
// keeps it after FindClose for the walker's second listing of the
// directory, whose times (DirectoryTimes.cpp) tell whether that listing is
// still current. The walk (Walk.cpp) notes the directories it delivers,
// for the check when the walker enters one, and gives a search of "." the
// current directory to read, with its identity and the listing a worker
// handed with it; the read-ahead may hand it a listing that one of its
// workers read; the walk's rules of /a, /x and /e come from WalkRules.cpp.
// This file makes, gives out and ends
// the handles and turns records into the entries that the Windows calls
// deliver. Only the attributes that a record gives for free are filled in
// (directory, hidden, normal, and system for a directory the walk does not
// enter under /x); sizes and times stay zero. A directory that /e leaves
// out is not delivered.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "win32/posix/DescriptorCache.h"
#include "win32/posix/DirectorySearch.h"
#include "win32/posix/Errors.h"
#include "win32/posix/Locale.h"
#include "win32/posix/Records.h"
#include "win32/posix/Walk.h"
#include "win32/posix/WalkRules.h"
#include "win32/posix/Wildcard.h"
#include "win32/posix/Windows.h"

namespace {

using Posix::Descriptor;
using Posix::DirectorySearch;
using Posix::Record;

void End(DirectorySearch& search, DWORD error) {
  search.ended = true;
  SetLastError(error);
}

// The next record, or nothing at the end (ERROR_NO_MORE_FILES) or after a
// read error (its code); either way the search has ended.
std::optional<Record> NextRecord(DirectorySearch& search) {
  int error = 0;
  std::optional<Record> record = search.reader.Next(error);
  if (!record) End(search, error == 0 ? ERROR_NO_MORE_FILES : Posix::ErrorFromErrno(error));
  return record;
}

DWORD AttributesOf(const char* name, bool directory) {
  DWORD attributes = 0;
  if (directory) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (Posix::IsHiddenName(name, Posix::DotNamesListed())) attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// Fills `data` but its name, field by field: clearing the whole record would
// touch all of its name's bytes for every entry.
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

// `name` is shorter than cFileName.
void Fill(std::string_view name, bool directory, WIN32_FIND_DATAA* data) {
  FillAllButName(name.data(), directory, data);
  std::memcpy(data->cFileName, name.data(), name.size());
  data->cFileName[name.size()] = '\0';
}

// The record's name is copied with its NUL and the padding after it, which
// spares measuring the name; a name and its NUL always fit in cFileName.
void FillFromRecord(const Record& record, bool directory, WIN32_FIND_DATAA* data) {
  FillAllButName(record.name, directory, data);
  std::memcpy(data->cFileName, record.name, std::min(record.nameBytes, sizeof data->cFileName));
}

// With /x, a directory on another device than the pattern's directory is
// delivered as a system directory: the walker's subdirectory pass leaves it
// out, its entry pass lists it.
bool OnAnotherFileSystem(int listed, const Record& record) {
  if (!Posix::StaysOnFileSystem()) return false;
  struct stat status;
  return fstatat(listed, record.name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         Posix::LeavesPatternFileSystem(status.st_dev);
}

// With /e, a directory that a mask matches is not delivered at all: the
// walker neither lists nor enters it.
bool LeftOut(const DirectorySearch& search, const Record& record) {
  return Posix::LeavesOutDirectories() && Posix::LeavesOut(search.fullPath, record.name);
}

// Reopens a suspended search where it stopped: ERROR_SUCCESS, or the error
// that ends it when its directory cannot be reopened (ERROR_NO_MORE_FILES
// when it is another directory now). A search of the current directory
// takes its next step in it again (the walker comes back before it goes
// on), so it reopens "."; any other reopens the path it was opened with.
// A search that kept its whole listing goes on over it without a
// descriptor while it lists the current directory, whose descriptor stands
// for its own.
DWORD Resume(Posix::Walk& walk, DirectorySearch& search) {
  if (search.reader.whole() && walk.ListsCurrentDirectory(search)) return ERROR_SUCCESS;
  search.reader.Close();
  const char* const path = search.reuse.ofCurrentDirectory ? "." : search.path.c_str();
  const int at = walk.At();
  const auto reopen = [at, path] { return openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); };
  Descriptor fd(Posix::OpenWithinBudget(reopen, &search));
  if (!fd.open()) return Posix::ErrorFromErrno(errno);
  struct stat status;
  if (fstat(fd.get(), &status) != 0 || !SameIdentity(*search.identity, status) ||
      !search.reader.Resume(std::move(fd), search.reader.position())) {
    return ERROR_NO_MORE_FILES;
  }
  search.resumed = true;
  return ERROR_SUCCESS;
}

// Delivers the next entry that matches the mask; false when the search has
// ended, with ERROR_NO_MORE_FILES or the error that ended it.
bool DeliverNext(DirectorySearch& search, WIN32_FIND_DATAA* data) {
  Posix::Walk& walk = Posix::TheWalk();
  walk.NoteFound(search, nullptr);
  if (search.ended) {
    SetLastError(ERROR_NO_MORE_FILES);
    return false;
  }
  if (!search.reader.open()) {
    const DWORD error = Resume(walk, search);
    if (error != ERROR_SUCCESS) {
      End(search, error);
      return false;
    }
  }
  walk.descriptors.Use(search);
  const int listed = search.reader.open() ? search.reader.fd() : walk.At();
  while (const std::optional<Record> record = NextRecord(search)) {
    if (search.everyName ||
        Posix::MatchesMask(record->name, search.mask, Posix::LocaleNameText())) {
      const bool directory = Posix::RecordReader::IsDirectory(*record, listed);
      if (directory && LeftOut(search, *record)) continue;
      FillFromRecord(*record, directory, data);
      if (directory && OnAnotherFileSystem(listed, *record)) {
        data->dwFileAttributes |= FILE_ATTRIBUTE_SYSTEM;
      }
      if (directory) walk.NoteFound(search, &*record);
      return true;
    }
  }
  return false;
}

// "*" and "*.*" match every name; they spare the matcher a call per entry.
bool MatchesEveryName(std::string_view mask) { return mask == "*" || mask == "*.*"; }

// A mask without wildcards names one entry, found without reading the
// directory; it is delivered under the name the caller gave.
HANDLE FindOne(const char* pattern, const std::string& directory, std::string_view mask,
               WIN32_FIND_DATAA* data) {
  const int at = Posix::TheWalk().At();
  struct stat status;
  if (fstatat(at, pattern, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    // Windows tells a missing entry from a missing directory on the way.
    struct stat parent;
    const bool parentMissing = error == ENOENT && fstatat(at, directory.c_str(), &parent, 0) != 0;
    SetLastError(parentMissing ? ERROR_PATH_NOT_FOUND : Posix::ErrorFromErrno(error));
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_unique<DirectorySearch>();
  search->ended = true;
  Fill(mask, S_ISDIR(status.st_mode), data);
  return search.release();
}

void NotePatternDirectory(DirectorySearch& search) {
  if (const std::optional<Posix::Identity>& listed = Posix::ListedIdentity(search)) {
    Posix::NotePatternDevice(listed->device);
  }
}

// The full path of the directory a search lists, for the masks of /e that
// hold a '/'.
std::string FullPathOf(const std::string& directory, bool ofCurrentDirectory) {
  if (!directory.empty() && directory.front() == '/') return directory;
  std::string path = Posix::TheWalk().CurrentPath();
  if (ofCurrentDirectory) return path;
  if (path != "/") path += '/';
  return path += directory;
}

std::unique_ptr<DirectorySearch> OpenSearch(const std::string& directory, bool ofCurrentDirectory) {
  Posix::Walk& walk = Posix::TheWalk();
  if (ofCurrentDirectory) {
    if (std::unique_ptr<DirectorySearch> search = walk.Unpark()) return search;
  }
  auto search = std::make_unique<DirectorySearch>();
  const int at = walk.At();
  const auto openDirectory = [at, &directory] {
    return openat(at, directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  };
  Descriptor fd(ofCurrentDirectory ? walk.OpenHere(search.get())
                                   : Posix::OpenWithinBudget(openDirectory, search.get()));
  if (!fd.open()) {
    // The directory is not the pattern's last component: its absence is a
    // missing path to Windows.
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Posix::ErrorFromErrno(errno));
    return nullptr;
  }
  if (ofCurrentDirectory) search->identity = walk.HereIdentity();
  if (!ofCurrentDirectory) search->path = directory;
  if (Posix::LeavesOutByPath()) search->fullPath = FullPathOf(directory, ofCurrentDirectory);
  std::optional<Posix::FiledListing> filed;
  if (ofCurrentDirectory) filed = walk.TakeEnteredListing();
  if (!filed && search->identity) filed = walk.readAhead.TakeFiledListing(*search->identity);
  if (filed) {
    search->reader.Serve(std::move(fd), std::move(filed->records), filed->size);
  } else {
    search->reader.Open(std::move(fd));
  }
  // A directory that the walk did not come down to from the one above is
  // where a pattern's walk starts.
  if (Posix::StaysOnFileSystem() && !search->identity) NotePatternDirectory(*search);
  // A worker's listing is as current as the moment it began.
  walk.NoteNewListing(*search, ofCurrentDirectory,
                      filed ? std::optional(filed->start) : std::nullopt);
  return search;
}

HANDLE FindMatches(const std::string& directory, bool ofCurrentDirectory, std::string_view mask,
                   WIN32_FIND_DATAA* data) {
  std::unique_ptr<DirectorySearch> search = OpenSearch(directory, ofCurrentDirectory);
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
  // No name is that long.
  if (mask.size() >= sizeof(WIN32_FIND_DATAA::cFileName)) {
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

Posix::DirectorySearch::DirectorySearch() noexcept : reader(TheWalk().recordBuffers) {
  TheWalk().descriptors.Use(*this);
}

// A parked search is destroyed at exit with the walk, before the parts of
// it that its end touches.
Posix::DirectorySearch::~DirectorySearch() {
  Walk& walk = TheWalk();
  walk.ForgetSearch(*this);
  walk.descriptors.Forget(*this);
}

bool Posix::DirectorySearch::GiveUp() noexcept {
  if (!reader.open()) return false;
  if (!ended && !ListedIdentity(*this)) return false;
  reader.CloseKeepingListing();
  return true;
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
    return DeliverNext(*static_cast<DirectorySearch*>(find), findData) ? TRUE : FALSE;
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
  Posix::TheWalk().Park(std::unique_ptr<DirectorySearch>(static_cast<DirectorySearch*>(find)));
  return TRUE;
}
