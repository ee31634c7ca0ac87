/*
 * Checks on POSIX that Security::GetFileOwner gives the name of an entry's owner as the account
 * and the host name as the domain. One test reads a directory it has just created. The other needs
 * root, since it hands entries to daemon and to a uid without a name before reading them back.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/Security.h"
#include "tests/unit/Fixtures.h"

namespace {

std::string HostName() {
  char name[256] = {};
  // gethostname need not terminate a name it cuts short; the byte held back stays zero and ends
  // the string.
  gethostname(name, sizeof name - 1);
  return name;
}

TEST(GetFileOwnerPosix, TheDomainIsTheHostName) {
  unit::TempDir tree;
  std::string domain;
  std::string account;
  ASSERT_TRUE(Security::GetFileOwner(tree.Path().string(), domain, account));
  EXPECT_EQ(domain, HostName());
  EXPECT_EQ(account, unit::CurrentUserName());
}

// A uid that no account of the system has.
constexpr uid_t kNamelessUid = 4000000;

TEST(GetFileOwnerPosix, EntriesOfOtherOwners) {
  if (geteuid() != 0) GTEST_SKIP() << "giving entries to other owners needs root";
  ASSERT_EQ(getpwuid(kNamelessUid), nullptr) << "uid " << kNamelessUid << " has a name here";
  const passwd* daemon = getpwnam("daemon");
  if (daemon == nullptr) GTEST_SKIP() << "the system has no account daemon";
  // Copied at once, since a later getpw call may overwrite the record.
  const uid_t daemonUid = daemon->pw_uid;

  unit::TempDir tree;
  const std::string file = tree / "file.txt";
  const std::string dir = tree / "dir";
  const std::string orphan = tree / "orphan";
  const std::string link = tree / "link";
  unit::WriteEmptyFile(file);
  std::filesystem::create_directory(dir);
  unit::WriteEmptyFile(orphan);
  std::filesystem::create_symlink("file.txt", link);
  // A gid of -1 leaves the group unchanged.
  ASSERT_EQ(chown(file.c_str(), daemonUid, static_cast<gid_t>(-1)), 0) << std::strerror(errno);
  ASSERT_EQ(chown(dir.c_str(), daemonUid, static_cast<gid_t>(-1)), 0) << std::strerror(errno);
  ASSERT_EQ(chown(orphan.c_str(), kNamelessUid, static_cast<gid_t>(-1)), 0) << std::strerror(errno);

  for (const std::string& path : {file, dir}) {
    SCOPED_TRACE(path);
    std::string domain;
    std::string account;
    ASSERT_TRUE(Security::GetFileOwner(path, domain, account));
    EXPECT_EQ(account, "daemon");
    EXPECT_EQ(domain, HostName());
  }
  // A symbolic link is an entry with an owner of its own.
  std::string domain;
  std::string account;
  ASSERT_TRUE(Security::GetFileOwner(link, domain, account));
  // The link's target belongs to daemon by now, so a lookup that followed the link would give that
  // name instead.
  EXPECT_EQ(account, unit::CurrentUserName());

  // An owner without a name fails like an unknown SID.
  EXPECT_FALSE(Security::GetFileOwner(orphan, domain, account));
  // Both strings still hold the link's result, as the failed lookup must not touch them.
  EXPECT_EQ(account, unit::CurrentUserName());
  EXPECT_EQ(domain, HostName());
}

}  // namespace
