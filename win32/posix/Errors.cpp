// The last-error code and its translation from errno, and the system's words
// for an error.

#include "win32/posix/Errors.h"

#include <cerrno>
#include <cstring>

namespace {

// Windows keeps the last error per thread; so does this layer. Trivially
// destructible, so that no thread registers a destructor for it.
struct LastError {
  DWORD code = ERROR_SUCCESS;
  // The errno that the code was made from, 0 when it was set as a code:
  // several errno values share a Windows code, and the system's words for
  // the last error are those of its errno.
  int error = 0;
};
thread_local LastError last;

struct Translation {
  int error;
  DWORD code;
};

// Looked up from the first entry either way: by errno for the code, by
// code for the errno whose words the code has when no errno made it.
constexpr Translation kTranslations[] = {
    // ENOENT cannot tell a missing last component from a missing directory
    // on the way; callers that know which it is choose themselves. Its
    // second entry gives a missing path the words of a missing entry.
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOENT, ERROR_PATH_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {ENOTDIR, ERROR_DIRECTORY},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EPIPE, ERROR_BROKEN_PIPE},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {EIO, ERROR_IO_DEVICE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EISDIR, ERROR_INVALID_FUNCTION},
    {EROFS, ERROR_WRITE_PROTECT},
};

// The errno whose words stand for `code`: the one that made the last error
// when that is `code`, else the first that translates to it; 0 for none.
int ErrnoOf(DWORD code) {
  if (code == last.code && last.error != 0) return last.error;
  for (const Translation& t : kTranslations) {
    if (t.code == code) return t.error;
  }
  return 0;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

DWORD WINAPI GetLastError() { return last.code; }

void WINAPI SetLastError(DWORD code) { last = {code, 0}; }

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD /*languageId*/,
                            LPSTR buffer, DWORD size, va_list* /*arguments*/) {
  // The system's messages only, without inserts: that is what is asked.
  if ((flags & ~FORMAT_MESSAGE_IGNORE_INSERTS) != FORMAT_MESSAGE_FROM_SYSTEM || source != nullptr ||
      buffer == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const int error = ErrnoOf(messageId);
  if (error == 0) return Fail(ERROR_MR_MID_NOT_FOUND);
  char scratch[256];
  // The GNU strerror_r, which may give a text of its own instead of filling
  // the scratch buffer.
  const char* text = strerror_r(error, scratch, sizeof scratch);
  const std::size_t length = std::strlen(text);
  if (length >= size) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, text, length + 1);
  return static_cast<DWORD>(length);
}

namespace Posix {

DWORD ErrorFromErrno(int error) noexcept {
  for (const Translation& t : kTranslations) {
    if (t.error == error) return t.code;
  }
  return ERROR_GEN_FAILURE;
}

void SetLastErrorFromErrno() noexcept { SetLastErrorFromErrno(errno); }

void SetLastErrorFromErrno(int error) noexcept { last = {ErrorFromErrno(error), error}; }

}  // namespace Posix
