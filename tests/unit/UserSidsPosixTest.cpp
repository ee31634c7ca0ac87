#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tarvex.h"
#include "platform/Security.h"
#include "tests/unit/Fixtures.h"

namespace {

std::string HostName() {
  char name[256] = {};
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
  EXPECT_EQ(account, unit::CurrentUserName());

  // An owner without a name fails like an unknown SID.
  EXPECT_FALSE(Security::GetFileOwner(orphan, domain, account));
  EXPECT_EQ(account, unit::CurrentUserName());
  EXPECT_EQ(domain, HostName());

  // Its SID is known all the same.
  std::string sid;
  EXPECT_FALSE(Security::GetFileOwner(orphan, domain, account, sid));
  EXPECT_EQ(sid, "S-1-22-1-" + std::to_string(kNamelessUid));
  ASSERT_TRUE(Security::GetFileOwner(file, domain, account, sid));
  EXPECT_EQ(sid, "S-1-22-1-" + std::to_string(daemonUid));
}

TEST(GetFileOwnerPosix, GivesTheOwnersSidAsAString) {
  unit::TempDir tree;
  std::string domain;
  std::string account;
  std::string sid = "left over";
  ASSERT_TRUE(Security::GetFileOwner(tree.Path().string(), domain, account, sid));
  EXPECT_EQ(sid, "S-1-22-1-" + std::to_string(geteuid()));
  EXPECT_FALSE(Security::GetFileOwner(tree / "missing", domain, account, sid));
  EXPECT_EQ(sid, "");
}

// The string form of SIDs that the layer does not make itself: an
// authority beyond 32 bits is written in hexadecimal, as Windows writes it.
TEST(ConvertSidToStringSidPosix, WritesEveryPart) {
  struct Case {
    std::vector<BYTE> sid;
    const char* text;
  };
  const Case cases[] = {
      {{1, 0, 0, 0, 0, 0, 0, 5}, "S-1-5"},
      {{1, 2, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 0xE8, 3, 0, 0}, "S-1-5-21-1000"},
      {{1, 1, 0, 0, 0, 0, 0, 22, 0xFF, 0xFF, 0xFF, 0xFF}, "S-1-22-4294967295"},
      {{1, 0, 0, 1, 0, 0, 0, 0}, "S-1-0x000100000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<BYTE> sid = c.sid;
    LPSTR text = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidA(sid.data(), &text));
    EXPECT_STREQ(text, c.text);
    LocalFree(text);
  }
  std::vector<BYTE> notASid = {2, 0, 0, 0, 0, 0, 0, 5};
  LPSTR text = nullptr;
  EXPECT_FALSE(ConvertSidToStringSidA(notASid.data(), &text));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID));
}

TEST(AccountExistsPosix, AsTheUserDatabaseNamesAccounts) {
  EXPECT_TRUE(Security::AccountExists("root"));
  EXPECT_TRUE(Security::AccountExists(unit::CurrentUserName()));
  // Without regard to the case of A to Z, as the owner filter compares.
  EXPECT_TRUE(Security::AccountExists("ROOT"));
  EXPECT_TRUE(Security::AccountExists("rOoT"));
  EXPECT_FALSE(Security::AccountExists("root "));
  EXPECT_FALSE(Security::AccountExists("no such account"));
  EXPECT_FALSE(Security::AccountExists(""));
  EXPECT_FALSE(Security::AccountExists("0"));
}

// Decimal numbers that no account bears as its name stand for the uid, as
// chown reads them; names are lower-cased and kept as names.
TEST(UserSpecificationPosix, NumbersBecomeSidsAndNamesStay) {
  struct Case {
    const char* given;
    const char* spec;
  };
  const Case cases[] = {
      {"1005", "s-1-22-1-1005"},
      {"~0", "~s-1-22-1-0"},
      {"007", "s-1-22-1-7"},
      {"Root", "root"},
      {"~ROOT", "~root"},
      {"S-1-5-21-9", "s-1-5-21-9"},
      {"", ""},
      {"~", "~"},
      {"4294967296", "4294967296"},
      {"-1", "-1"},
      {"~~0", "~~0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(tarvex::UserSpecification(c.given), c.spec);
  }
}

}  // namespace
