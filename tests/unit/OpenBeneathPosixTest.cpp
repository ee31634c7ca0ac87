#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tests/unit/Fixtures.h"
#include "win32/posix/Descriptor.h"
#include "win32/posix/OpenBeneath.h"

namespace {

constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A path below the start opens to that very directory; one through a
// symbolic link, wherever it stands in the path, or one that climbs above
// the start, does not open at all, though the system would follow it.
TEST(OpenBeneath, OpensOnlyAPathOfPlainNamesBelowTheStart) {
  const unit::TempDir dir;
  const std::filesystem::path& root = dir.Path();
  std::filesystem::create_directories(root / "start/a/b");
  std::filesystem::create_directories(root / "outside/b");
  std::filesystem::create_directory_symlink(root / "outside", root / "start/link");
  std::filesystem::create_directory_symlink("b", root / "start/a/last");
  const Posix::Descriptor start(open((root / "start").c_str(), kFlags));
  ASSERT_TRUE(start.open());

  const Posix::Descriptor fd(Posix::OpenBeneath(start.get(), "a/b", kFlags, false));
  if (!fd.open() && errno == ENOSYS) GTEST_SKIP() << "no openat2 here";
  ASSERT_TRUE(fd.open()) << errno;
  struct stat opened;
  struct stat expected;
  ASSERT_EQ(fstat(fd.get(), &opened), 0);
  ASSERT_EQ(stat((root / "start/a/b").c_str(), &expected), 0);
  EXPECT_EQ(opened.st_ino, expected.st_ino);
  EXPECT_TRUE(Posix::Descriptor(Posix::OpenBeneath(start.get(), "a/b", kFlags, true)).open());

  for (const char* path : {"link/b", "a/last", "a/../../outside/b", "/tmp"}) {
    errno = 0;
    EXPECT_FALSE(Posix::Descriptor(Posix::OpenBeneath(start.get(), path, kFlags, false)).open())
        << path;
    // Refused, and not for want of the call (ENOSYS).
    EXPECT_TRUE(errno == ELOOP || errno == EXDEV || errno == ENOTDIR) << path << ": " << errno;
  }
}

}  // namespace
