// An entry's stat as the walk takes it for the entry's owner, and
// GetFileAttributesExA: its size for the census of /c, served from the stat
// its owner was just read from when that was of the same name in the same
// directory, else from an lstat of its own.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "win32/posix/Errors.h"
#include "win32/posix/Walk.h"
#include "win32/posix/Windows.h"

bool Posix::Walk::StatEntry(const char* name, EntryStatus& status) {
  const bool ofHere = std::strchr(name, '/') == nullptr;
  std::optional<FiledStat> filed;
  if (here_.identity && ofHere) filed = readAhead.TakeFiledStat(*here_.identity, name);
  if (filed) {
    status = {filed->owner, filed->directory, filed->size};
  } else {
    struct stat taken;
    if (fstatat(At(), name, &taken, AT_SYMLINK_NOFOLLOW) != 0) return false;
    status = {taken.st_uid, S_ISDIR(taken.st_mode), taken.st_size};
  }
  if (!lastEntry_.kept) return true;
  try {
    lastEntry_.name.assign(name);
  } catch (const std::bad_alloc&) {
    lastEntry_.valid = false;
    return true;
  }
  lastEntry_.valid = true;
  lastEntry_.generation = Generation();
  lastEntry_.status = status;
  return true;
}

std::optional<Posix::EntryStatus> Posix::Walk::StatusOfLastEntry(const char* name) {
  lastEntry_.kept = true;
  if (!lastEntry_.valid || lastEntry_.generation != Generation() || lastEntry_.name != name) {
    return std::nullopt;
  }
  return lastEntry_.status;
}

// lstat, as the owner is read: a symbolic link is an entry of its own size.
BOOL WINAPI GetFileAttributesExA(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  if (fileName == nullptr || level != GetFileExInfoStandard || info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Posix::Walk& walk = Posix::TheWalk();
  Posix::EntryStatus entry;
  try {
    if (const std::optional<Posix::EntryStatus> last = walk.StatusOfLastEntry(fileName)) {
      entry = *last;
    } else {
      struct stat status;
      if (fstatat(walk.At(), fileName, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        Posix::SetLastErrorFromErrno();
        return FALSE;
      }
      entry.directory = S_ISDIR(status.st_mode);
      entry.size = status.st_size;
    }
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
  *data = {};
  data->dwFileAttributes = entry.directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  const auto bytes = static_cast<std::uint64_t>(entry.size);
  data->nFileSizeHigh = static_cast<DWORD>(bytes >> 32);
  data->nFileSizeLow = static_cast<DWORD>(bytes & 0xFFFFFFFFu);
  return TRUE;
}
