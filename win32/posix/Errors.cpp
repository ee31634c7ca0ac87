// The last-error code and its translation from errno.

#include "win32/posix/Errors.h"

#include <cerrno>

namespace {

// Windows keeps the last error per thread; so does this layer.
thread_local DWORD lastError = ERROR_SUCCESS;

}  // namespace

DWORD WINAPI GetLastError() { return lastError; }

void WINAPI SetLastError(DWORD code) { lastError = code; }

namespace Posix {

DWORD ErrorFromErrno(int error) noexcept {
  switch (error) {
    // ENOENT cannot tell a missing last component from a missing directory
    // on the way; callers that know which it is choose themselves.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EIO: return ERROR_IO_DEVICE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EISDIR: return ERROR_INVALID_FUNCTION;
    case EROFS: return ERROR_WRITE_PROTECT;
    default: return ERROR_GEN_FAILURE;
  }
}

void SetLastErrorFromErrno() noexcept { SetLastError(ErrorFromErrno(errno)); }

}  // namespace Posix
