#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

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

std::string Words(DWORD code) {
  char text[256];
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, text, sizeof text, nullptr);
  return std::string(text, length);
}

// Several errno values share a code: the last error keeps the words of the
// one it was made from, and any other code has those of the first errno
// that stands for it.
TEST(FormatMessage, GivesTheWordsOfTheErrnoBehindTheCode) {
  Posix::SetLastErrorFromErrno(EPERM);
  EXPECT_EQ(Words(ERROR_ACCESS_DENIED), std::strerror(EPERM));
  EXPECT_EQ(Words(ERROR_FILE_NOT_FOUND), std::strerror(ENOENT));
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(Words(ERROR_ACCESS_DENIED), std::strerror(EACCES));
  Posix::SetLastErrorFromErrno(ESTALE);
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  EXPECT_EQ(Words(ERROR_GEN_FAILURE), std::strerror(ESTALE));
  EXPECT_EQ(Words(ERROR_PATH_NOT_FOUND), std::strerror(ENOENT));
  EXPECT_EQ(Words(ERROR_CANT_RESOLVE_FILENAME), std::strerror(ELOOP));
}

TEST(FormatMessage, RefusesWhatItCannotGive) {
  SetLastError(ERROR_SUCCESS);
  char text[4];
  const DWORD system = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  EXPECT_EQ(FormatMessageA(system, nullptr, ERROR_GEN_FAILURE, 0, text, sizeof text, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
  EXPECT_EQ(FormatMessageA(system, nullptr, ERROR_ACCESS_DENIED, 0, text, sizeof text, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED, 0, text,
                           sizeof text, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
