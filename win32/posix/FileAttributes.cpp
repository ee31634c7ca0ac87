// GetFileAttributesExA: an entry's size, served from the stat its owner was
// just read from when that was of the same name in the same directory, else
// from an lstat of its own.

#include "win32/posix/FileAttributes.h"

#include <sys/stat.h>

#include <cstdint>
#include <new>
#include <string>

#include "win32/posix/CurrentDirectory.h"
#include "win32/posix/Errors.h"
#include "win32/posix/Windows.h"

namespace {

struct OwnerStat {
  bool kept = false;  // once a size has been asked for
  bool valid = false;
  std::uint64_t generation = 0;  // of the current directory, when noted
  std::string name;
  bool directory = false;
  off_t size = 0;
};
OwnerStat last;

bool ServedFromOwnerStat(const char* fileName) {
  return last.valid && last.generation == Posix::CurrentDirectoryGeneration() &&
         last.name == fileName;
}

}  // namespace

void Posix::NoteOwnerStat(const char* fileName, bool directory, off_t size) noexcept {
  if (!last.kept) return;
  try {
    last.name.assign(fileName);
  } catch (const std::bad_alloc&) {
    last.valid = false;
    return;
  }
  last.valid = true;
  last.generation = CurrentDirectoryGeneration();
  last.directory = directory;
  last.size = size;
}

// lstat, as the owner is read: a symbolic link is an entry of its own size.
BOOL WINAPI GetFileAttributesExA(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  if (fileName == nullptr || level != GetFileExInfoStandard || info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  last.kept = true;
  bool directory = false;
  off_t size = 0;
  if (ServedFromOwnerStat(fileName)) {
    directory = last.directory;
    size = last.size;
  } else {
    struct stat status;
    if (lstat(fileName, &status) != 0) {
      Posix::SetLastErrorFromErrno();
      return FALSE;
    }
    directory = S_ISDIR(status.st_mode);
    size = status.st_size;
  }
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
  *data = {};
  data->dwFileAttributes = directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  const auto bytes = static_cast<std::uint64_t>(size);
  data->nFileSizeHigh = static_cast<DWORD>(bytes >> 32);
  data->nFileSizeLow = static_cast<DWORD>(bytes & 0xFFFFFFFFu);
  return TRUE;
}
