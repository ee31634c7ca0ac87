#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Security.h"
#include "tests/unit/Fixtures.h"

namespace {

class GetFileOwner : public ::testing::Test {
 protected:
  // Members are constructed before this body runs, so the directory is there to be filled although
  // it is declared further down.
  GetFileOwner() {
    unit::WriteEmptyFile(tree.Path() / "file.txt");
    std::filesystem::create_directory(tree.Path() / "dir");
  }

  unit::TempDir tree;
};

TEST_F(GetFileOwner, GivesTheCreatorOfAFileOrDirectory) {
  const std::string user = unit::CurrentUserName();
  // The account strings below start empty, so an empty user name would match even a lookup that
  // wrote nothing.
  ASSERT_FALSE(user.empty());
  for (const char* name : {"file.txt", "dir"}) {
    SCOPED_TRACE(name);
    std::string domain;
    std::string account;
    ASSERT_TRUE(Security::GetFileOwner(tree / name, domain, account));
    EXPECT_EQ(account, user);
  }
}

TEST_F(GetFileOwner, TakesABareNameRelativeToTheCurrentDirectory) {
  unit::CurrentDirScope inside(tree.Path());
  std::string domain;
  std::string account;
  EXPECT_TRUE(Security::GetFileOwner("file.txt", domain, account));
  EXPECT_EQ(account, unit::CurrentUserName());
}

// A name that the system would take for a device's, with an extension or
// without, is read from the entry, by its bare name and by its full path.
TEST_F(GetFileOwner, ReadsAnEntryNamedLikeADevice) {
  const std::string user = unit::CurrentUserName();
  ASSERT_FALSE(user.empty());
  for (const char* name : {"aux.txt", "con", "NUL", "CON.txt", "prn .c", "com1.log", "lpt9",
                           "CONIN$", "conout$.txt", "com0", "LPT0.log"}) {
    SCOPED_TRACE(name);
    unit::WriteEmptyFile(unit::Literally(tree.Path() / name));
    std::string domain;
    std::string account;
    ASSERT_TRUE(Security::GetFileOwner(tree / name, domain, account));
    EXPECT_EQ(account, user);
    unit::CurrentDirScope inside(tree.Path());
    account.clear();
    ASSERT_TRUE(Security::GetFileOwner(name, domain, account));
    EXPECT_EQ(account, user);
  }
}

TEST_F(GetFileOwner, AFailureLeavesTheNamesAsTheyWere) {
  std::string domain = "old domain";
  std::string account = "old account";
  EXPECT_FALSE(Security::GetFileOwner(tree / "missing", domain, account));
  EXPECT_FALSE(Security::GetFileOwner("", domain, account));
  EXPECT_EQ(domain, "old domain");
  EXPECT_EQ(account, "old account");

  // The same rule after a success: names really looked up must survive a later failure too.
  ASSERT_TRUE(Security::GetFileOwner(tree / "file.txt", domain, account));
  const std::string firstDomain = domain;
  const std::string firstAccount = account;
  EXPECT_FALSE(Security::GetFileOwner(tree / "missing", domain, account));
  EXPECT_EQ(domain, firstDomain);
  EXPECT_EQ(account, firstAccount);
}

// An entry gone is told from one whose owner has no name: the walk passes
// over the first and lists the second as an orphan.
TEST_F(GetFileOwner, TellsAnEntryGoneFromOneFound) {
  std::string domain = "old domain";
  std::string account = "old account";
  std::string sid;
  DWORD refusal = 0;
  const Security::SidForm form = Security::SidForm::kAlways;
  EXPECT_EQ(Security::ReadFileOwner(tree / "missing", domain, account, sid, form, refusal),
            Security::OwnerRead::kGone);
  EXPECT_EQ(Security::ReadFileOwner((tree.Path() / "gone" / "missing").string(), domain, account,
                                    sid, form, refusal),
            Security::OwnerRead::kGone);
  EXPECT_EQ(account, "old account");
  EXPECT_EQ(Security::ReadFileOwner(tree / "file.txt", domain, account, sid, form, refusal),
            Security::OwnerRead::kNamed);
  EXPECT_EQ(account, unit::CurrentUserName());
  EXPECT_FALSE(sid.empty());
}

// Run under LeakSanitizer, which fails the test for memory that a lookup
// keeps; the names must come out the same every time.
TEST_F(GetFileOwner, ManyLookupsGiveTheSameNames) {
  const std::string file = tree / "file.txt";
  const std::string missing = tree / "missing";
  std::string domain;
  std::string account;
  ASSERT_TRUE(Security::GetFileOwner(file, domain, account));
  const std::string firstDomain = domain;
  const std::string firstAccount = account;
  int found = 0;
  for (int i = 0; i < 50000; ++i) {
    // Each success adds 1 and each failure 0, so 50000 rounds of one hit and one miss give 50000.
    found += Security::GetFileOwner(file, domain, account);
    found += Security::GetFileOwner(missing, domain, account);
  }
  EXPECT_EQ(found, 50000);
  EXPECT_EQ(domain, firstDomain);
  EXPECT_EQ(account, firstAccount);
}

}  // namespace
