/*
 * Exercises the path routines on directories whose full path is longer than PATH_MAX, which a
 * single system call refuses with ENAMETOOLONG. A fixture builds the tree level by level and
 * records the status of its deepest directory and of a file there; the tests reach these entries
 * by path and compare device and inode. The last test goes through the process's current directory
 * and has to change back before the tree is removed.
 */
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "rtl/Dirs.h"
#include "rtl/IOCheck.h"
#include "tests/unit/Fixtures.h"
#include "win32/posix/Descriptor.h"
#include "win32/posix/LongPaths.h"

namespace {

constexpr std::size_t kNameMax = 255;

// A chain of directories of the longest names below a temporary directory,
// deeper than one system call walks, made and removed through descriptors;
// beside its first level a symbolic link to that level.
class DeepChain {
 public:
  DeepChain() {
    Posix::Descriptor at(open(root_.Path().c_str(), O_RDONLY | O_DIRECTORY));
    path_ = root_.Path().string();
    // A level adds 256 bytes, the name and its separator, so with PATH_MAX at 4096 and a short
    // root the loop ends after 32 levels, just past 8192 bytes.
    for (char letter = 'a'; path_.size() <= 2 * PATH_MAX; ++letter) {
      const std::string name(kNameMax, letter);
      EXPECT_EQ(mkdirat(at.get(), name.c_str(), 0700), 0);
      if (names_.empty()) {
        EXPECT_EQ(symlinkat(name.c_str(), at.get(), "link"), 0);
      }
      // The next level is opened relative to the current one before the assignment replaces that
      // descriptor, so the call is given one name and not the long path.
      at = Posix::Descriptor(openat(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY));
      names_.push_back(name);
      path_ += "/" + name;
    }
    EXPECT_EQ(fstat(at.get(), &deepest_), 0);
    Posix::Descriptor file(openat(at.get(), "f", O_CREAT | O_WRONLY, 0600));
    EXPECT_EQ(fstatat(at.get(), "f", &file_, 0), 0);
  }
  DeepChain(const DeepChain&) = delete;
  DeepChain& operator=(const DeepChain&) = delete;
  ~DeepChain() {
    // A directory can be removed only when empty, so the file goes first and then the levels from
    // the deepest up. There is one descriptor more than names: levels[level - 1] is the parent of
    // names_[level - 1]. The root itself is left to root_, destroyed after this body.
    std::vector<Posix::Descriptor> levels;
    levels.emplace_back(open(root_.Path().c_str(), O_RDONLY | O_DIRECTORY));
    for (const std::string& name : names_) {
      levels.emplace_back(openat(levels.back().get(), name.c_str(), O_RDONLY | O_DIRECTORY));
    }
    unlinkat(levels.back().get(), "f", 0);
    for (std::size_t level = names_.size(); level > 0; --level) {
      unlinkat(levels[level - 1].get(), names_[level - 1].c_str(), AT_REMOVEDIR);
    }
    unlinkat(levels.front().get(), "link", 0);
  }

  const std::string& Root() const { return root_.Path().native(); }
  const std::string& Deepest() const { return path_; }
  const std::string& First() const { return names_.front(); }
  const std::string& Last() const { return names_.back(); }
  const struct stat& DeepestStatus() const { return deepest_; }
  const struct stat& FileStatus() const { return file_; }

 private:
  unit::TempDir root_;
  std::vector<std::string> names_;
  std::string path_;
  struct stat deepest_ {};
  struct stat file_ {};
};

bool SameEntry(const struct stat& a, const struct stat& b) {
  // An inode number is unique only within its device, so both must agree.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

TEST(OpenDirectoryPath, ReachesWhatTheWholePathNames) {
  const DeepChain chain;
  const std::string& deep = chain.Deepest();
  ASSERT_GT(deep.size(), 2u * PATH_MAX);
  // Drops the root, its separator and the first name; what is left begins with the separator
  // before the second level and can follow "/link" directly.
  const std::string afterLink = deep.substr(chain.Root().size() + 1 + chain.First().size());
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"the whole path", deep},
      {"a separator behind", deep + "/"},
      {"doubled separators", chain.Root() + "//" + deep.substr(chain.Root().size() + 1)},
      {"a parent step across pieces", deep + "/../" + chain.Last()},
      {"a symbolic link on the way", chain.Root() + "/link" + afterLink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Posix::Descriptor fd(Posix::OpenDirectoryPath(AT_FDCWD, c.path, 0));
    ASSERT_TRUE(fd.open()) << std::strerror(errno);
    struct stat status;
    ASSERT_EQ(fstat(fd.get(), &status), 0);
    EXPECT_TRUE(SameEntry(status, chain.DeepestStatus()));
  }
}

TEST(OpenDirectoryPath, FailsAsTheWholePathWould) {
  const DeepChain chain;
  struct Case {
    const char* what;
    std::string path;
    int error;
  };
  const Case cases[] = {
      {"a missing directory at the end", chain.Deepest() + "/missing", ENOENT},
      {"a file at the end", chain.Deepest() + "/f", ENOTDIR},
      {"a name longer than a name may be", chain.Deepest() + "/" + std::string(PATH_MAX, 'n'),
       ENAMETOOLONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so that the value checked below cannot be left over from an earlier call.
    errno = 0;
    EXPECT_EQ(Posix::OpenDirectoryPath(AT_FDCWD, c.path, 0), -1);
    EXPECT_EQ(errno, c.error);
  }
}

TEST(LstatPath, StatsAnEntryDeeperThanOneCallWalks) {
  const DeepChain chain;
  struct stat status;
  ASSERT_EQ(Posix::LstatPath(AT_FDCWD, chain.Deepest() + "/f", &status), 0) << std::strerror(errno);
  EXPECT_TRUE(SameEntry(status, chain.FileStatus()));
  EXPECT_EQ(Posix::LstatPath(AT_FDCWD, chain.Deepest() + "/missing", &status), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(CurrentDirectory, EntersAndReadsBackAPathDeeperThanTheLimit) {
  const DeepChain chain;
  const std::string start = rtl::GetCurrentDir();
  // The separator at the end must not show in what GetCurrentDir gives back below.
  rtl::ChDir(chain.Deepest() + "/");
  EXPECT_EQ(rtl::IOResult(), 0);
  struct stat status;
  ASSERT_EQ(stat(".", &status), 0);
  EXPECT_TRUE(SameEntry(status, chain.DeepestStatus()));
  EXPECT_EQ(rtl::GetCurrentDir(), chain.Deepest());
  // The current directory belongs to the whole process: without this, later tests would start in a
  // directory that the chain's destructor has removed.
  rtl::ChDir(start);
  EXPECT_EQ(rtl::IOResult(), 0);
}

}  // namespace
