#include <gtest/gtest.h>

#include <cerrno>

#include "win32/posix/Errors.h"

namespace {

// The Windows codes that the callers act on or report: each message and
// fallback of the program hangs on one of these.
TEST(ErrorFromErrno, GivesTheWindowsCodeOfEachErrno) {
  struct Case {
    int error;
    DWORD code;
  };
  const Case cases[] = {
      {ENOENT, ERROR_FILE_NOT_FOUND},
      {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED},
      // What the search's suspension of open listings waits for.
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
      // Anything else is a general failure, never success.
      {0, ERROR_GEN_FAILURE},
      {EAGAIN, ERROR_GEN_FAILURE},
      {EXDEV, ERROR_GEN_FAILURE},
      {-1, ERROR_GEN_FAILURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(Posix::ErrorFromErrno(c.error), c.code);
    errno = c.error;
    SetLastError(ERROR_SUCCESS);
    Posix::SetLastErrorFromErrno();
    EXPECT_EQ(GetLastError(), c.code);
  }
}

}  // namespace
