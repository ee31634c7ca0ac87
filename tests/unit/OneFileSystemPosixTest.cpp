// The directory search under /x: a directory on another device than the
// directory where the pattern's walk started comes as a system directory,
// which the walker lists but does not enter. /proc is a file system of its
// own wherever Linux runs, so the root directory shows both kinds, and
// /proc/1, the first process's, is a directory on that file system.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "rtl/Search.h"
#include "tests/unit/Fixtures.h"
#include "win32/Win32.h"

namespace {

constexpr DWORD kEveryAttribute = 0x37;

// /x for the test's span, as the argument loop sets it for a run.
class OneFileSystem {
 public:
  OneFileSystem() { Win32::SetWalkRules(false, true); }
  OneFileSystem(const OneFileSystem&) = delete;
  OneFileSystem& operator=(const OneFileSystem&) = delete;
  ~OneFileSystem() { Win32::SetWalkRules(false, false); }
};

// Each directory that a search of the current directory delivers, but "."
// and "..", and whether it came as a system directory.
std::map<std::string, bool> SystemDirectories() {
  std::map<std::string, bool> directories;
  rtl::TSearchRec search;
  for (bool found = search.FindFirst("*", kEveryAttribute); found; found = search.FindNext()) {
    const std::string name = search.Name();
    if ((search.Attr() & FILE_ATTRIBUTE_DIRECTORY) == 0 || name == "." || name == "..") continue;
    directories[name] = (search.Attr() & FILE_ATTRIBUTE_SYSTEM) != 0;
  }
  return directories;
}

dev_t DeviceOf(const std::filesystem::path& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) ADD_FAILURE() << "no stat of " << path;
  return status.st_dev;
}

// Every directory in `directory` is a system directory exactly when it is
// on another device than `reference`; returns how many were. One that is
// gone since the search (a process of /proc that ended) is passed over.
int ExpectSystemWhereDeviceDiffers(const std::filesystem::path& directory, dev_t reference) {
  int others = 0;
  for (const auto& [name, system] : SystemDirectories()) {
    struct stat status;
    if (lstat((directory / name).c_str(), &status) != 0) continue;
    const bool other = status.st_dev != reference;
    EXPECT_EQ(system, other) << directory / name;
    others += other ? 1 : 0;
  }
  return others;
}

TEST(OneFileSystemPosix, MarksTheDirectoriesOnAnotherDevice) {
  const OneFileSystem rule;
  const unit::CurrentDirScope root("/");
  EXPECT_GE(ExpectSystemWhereDeviceDiffers("/", DeviceOf("/")), 1);
  EXPECT_TRUE(SystemDirectories().at("proc"));
}

TEST(OneFileSystemPosix, TakesTheDeviceOfTheDirectoryEnteredByPath) {
  const OneFileSystem rule;
  const unit::CurrentDirScope proc("/proc");
  ExpectSystemWhereDeviceDiffers("/proc", DeviceOf("/proc"));
  EXPECT_FALSE(SystemDirectories().at("1"));
}

TEST(OneFileSystemPosix, KeepsThePatternsDeviceBelowIt) {
  const OneFileSystem rule;
  const unit::CurrentDirScope root("/");
  rtl::TSearchRec search;
  // A mask, not a name: only a directory that a listing delivered is entered
  // as found.
  ASSERT_TRUE(search.FindFirst("pro?", kEveryAttribute));
  ASSERT_STREQ(search.Name(), "proc");
  // Entered as the search found it, as the walker steps down.
  ASSERT_TRUE(SetCurrentDirectoryA("proc"));
  EXPECT_TRUE(SystemDirectories().at("1"));
}

TEST(OneFileSystemPosix, MarksNothingWithoutTheRule) {
  const unit::CurrentDirScope root("/");
  for (const auto& [name, system] : SystemDirectories()) EXPECT_FALSE(system) << name;
}

}  // namespace
