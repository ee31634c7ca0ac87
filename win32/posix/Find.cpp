// Directory search over opendir/readdir.
//
// A search handle is a heap Search that owns its DIR*. Entries come in
// readdir order, "." and ".." among them. Only the attributes that a
// directory entry gives for free are filled in (directory, hidden, normal);
// sizes and times stay zero.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "win32/posix/Errors.h"
#include "win32/posix/Wildcard.h"
#include "win32/posix/Windows.h"

namespace {

static_assert(sizeof(dirent::d_name) <= MAX_PATH, "every entry name fits cFileName");

struct DirCloser {
  void operator()(DIR* dir) const noexcept { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

struct Search {
  DirPtr dir;  // null once everything has been delivered
  std::string mask;
};

bool HasWildcard(std::string_view mask) {
  return mask.find_first_of("*?") != std::string_view::npos;
}

DWORD AttributesOf(std::string_view name, bool directory) {
  DWORD attributes = 0;
  if (directory) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (name.starts_with('.')) attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// Fills `data` field by field: clearing the whole record would touch all of
// its MAX_PATH bytes for every entry. `name` is shorter than MAX_PATH.
void Fill(std::string_view name, bool directory, WIN32_FIND_DATAA* data) {
  data->dwFileAttributes = AttributesOf(name, directory);
  data->ftCreationTime = {};
  data->ftLastAccessTime = {};
  data->ftLastWriteTime = {};
  data->nFileSizeHigh = 0;
  data->nFileSizeLow = 0;
  data->dwReserved0 = 0;
  data->dwReserved1 = 0;
  std::memcpy(data->cFileName, name.data(), name.size());
  data->cFileName[name.size()] = '\0';
  data->cAlternateFileName[0] = '\0';
}

// A symbolic link is an entry of its own, never the directory it leads to.
// The entry's type costs a stat only when the file system leaves it unknown.
bool IsDirectory(DIR* dir, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat status;
  return fstatat(dirfd(dir), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(status.st_mode);
}

// Delivers the next entry that matches the mask. At the end, or on a read
// error, closes the directory and fails with ERROR_NO_MORE_FILES or the error.
bool DeliverNext(Search& search, WIN32_FIND_DATAA* data) {
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(search.dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        posix::SetLastErrorFromErrno();
      } else {
        SetLastError(ERROR_NO_MORE_FILES);
      }
      search.dir.reset();
      return false;
    }
    const std::string_view name(entry->d_name);
    if (posix::MatchesMask(name, search.mask)) {
      Fill(name, IsDirectory(search.dir.get(), *entry), data);
      return true;
    }
  }
}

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
    SetLastError(parentMissing ? ERROR_PATH_NOT_FOUND : posix::ErrorFromErrno(error));
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_unique<Search>();
  Fill(mask, S_ISDIR(status.st_mode), data);
  return search.release();
}

HANDLE FindMatches(const std::string& directory, std::string_view mask, WIN32_FIND_DATAA* data) {
  DirPtr dir(opendir(directory.c_str()));
  if (dir == nullptr) {
    // The directory is not the pattern's last component: its absence is a
    // missing path to Windows.
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : posix::ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_unique<Search>(Search{std::move(dir), std::string(mask)});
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
  const std::string directory = slash == std::string_view::npos ? std::string(".")
                                : slash == 0                    ? std::string("/")
                                             : std::string(pattern.substr(0, slash));
  if (!HasWildcard(mask)) return FindOne(fileName, directory, mask, data);
  return FindMatches(directory, mask, data);
}

bool IsSearchHandle(HANDLE find) { return find != nullptr && find != INVALID_HANDLE_VALUE; }

}  // namespace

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
  Search& search = *static_cast<Search*>(find);
  if (search.dir == nullptr) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return DeliverNext(search, findData) ? TRUE : FALSE;
}

BOOL WINAPI FindClose(HANDLE find) {
  if (!IsSearchHandle(find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete static_cast<Search*>(find);
  return TRUE;
}
