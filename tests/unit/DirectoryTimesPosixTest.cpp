#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/unit/Fixtures.h"
#include "win32/posix/Descriptor.h"
#include "win32/posix/DirectoryTimes.h"

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

timespec Shifted(const timespec& time, std::int64_t nanoseconds) {
  const std::int64_t total = std::int64_t{time.tv_sec} * kSecond + time.tv_nsec + nanoseconds;
  timespec shifted{};
  shifted.tv_sec = static_cast<time_t>(total / kSecond);
  shifted.tv_nsec = static_cast<long>(total % kSecond);
  return shifted;
}

// The descriptor that the search holds of an entry while it reads it.
Posix::Descriptor Opened(const std::string& path) {
  Posix::Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_TRUE(fd.open()) << path;
  return fd;
}

struct stat StatOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

// A directory's stat as if its entries last changed at these distances from
// the start of a listing (negative: before it).
struct stat ChangedAt(struct stat status, const Posix::ListingStart& start, std::int64_t ctime,
                      std::int64_t mtime) {
  status.st_ctim = Shifted(start.wall, ctime);
  status.st_mtim = Shifted(start.wall, mtime);
  return status;
}

class DirectoryTimes : public ::testing::Test {
 protected:
  void SetUp() override {
    const Posix::ListingStart start = Posix::StartListing();
    const struct stat settled = ChangedAt(StatOf(dir_.Path()), start, -10 * kSecond, -10 * kSecond);
    if (!Posix::UnchangedSince(fd_.get(), settled, start)) {
      GTEST_SKIP() << dir_.Path() << " lies on a file system whose directory times are not kept";
    }
  }

  unit::TempDir dir_;
  Posix::Descriptor fd_ = Opened(dir_.Path());
};

// A listing is still the directory's only when both times are older than the
// listing's start by more than the steps of the file system's times.
TEST_F(DirectoryTimes, TrustsOnlyTimesOlderThanTheSteps) {
  struct Case {
    const char* what;
    std::int64_t ctime;
    std::int64_t mtime;
    bool unchanged;
  };
  const Case cases[] = {
      {"both long before", -10 * kSecond, -10 * kSecond, true},
      {"just past the steps", -2 * kSecond - 1, -2 * kSecond - 1, true},
      {"exactly the steps", -2 * kSecond, -10 * kSecond, false},
      {"change time within the steps", -kSecond, -10 * kSecond, false},
      {"modification time within the steps", -10 * kSecond, -kSecond, false},
      {"changed after the start", kSecond, kSecond, false},
  };
  const Posix::ListingStart start = Posix::StartListing();
  const struct stat status = StatOf(dir_.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Posix::UnchangedSince(fd_.get(), ChangedAt(status, start, c.ctime, c.mtime), start),
              c.unchanged);
  }
}

TEST_F(DirectoryTimes, DoubtsEveryListingAcrossASetClock) {
  struct Case {
    const char* what;
    std::int64_t step;  // how far the time of day was set since the start
    bool unchanged;
  };
  const Case cases[] = {
      {"not set", 0, true},
      {"slewed within the steps", kSecond / 4, true},
      {"set forward", kSecond, false},
      {"set back", -kSecond, false},
      {"set back by a day", -86400 * kSecond, false},
  };
  const struct stat status = StatOf(dir_.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The start as the clocks gave it before the time of day moved by step.
    Posix::ListingStart start = Posix::StartListing();
    start.wall = Shifted(start.wall, -c.step);
    const struct stat settled = ChangedAt(status, start, -10 * kSecond, -10 * kSecond);
    EXPECT_EQ(Posix::UnchangedSince(fd_.get(), settled, start), c.unchanged);
  }
}

TEST_F(DirectoryTimes, ChangeAfterTheStartIsSeen) {
  const Posix::ListingStart start = Posix::StartListing();
  unit::WriteEmptyFile(dir_.Path() / "new");
  EXPECT_FALSE(Posix::UnchangedSince(fd_.get(), StatOf(dir_.Path()), start));
}

TEST_F(DirectoryTimes, TrustsNoTimesOfAFileOrOfAPseudoFileSystem) {
  const Posix::ListingStart start = Posix::StartListing();
  const std::string file = dir_ / "file";
  unit::WriteEmptyFile(file);
  EXPECT_FALSE(Posix::UnchangedSince(
      Opened(file).get(), ChangedAt(StatOf(file), start, -10 * kSecond, -10 * kSecond), start));
  // /proc's directories come and go with processes without a change of times.
  struct stat proc {};
  if (lstat("/proc/self/", &proc) == 0) {
    EXPECT_FALSE(Posix::UnchangedSince(
        Opened("/proc/self/").get(), ChangedAt(proc, start, -10 * kSecond, -10 * kSecond), start));
  }
}

}  // namespace
