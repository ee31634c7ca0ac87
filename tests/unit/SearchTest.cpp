#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/Security.h"
#include "rtl/Search.h"
#include "tests/unit/Fixtures.h"

namespace {

using Names = std::set<std::string>;

// A directory with a plain file, a subdirectory and one hidden entry of each.
class TSearchRecTest : public ::testing::Test {
 protected:
  TSearchRecTest() {
    unit::WriteEmptyFile(tree.Path() / "plain.txt");
    std::filesystem::create_directory(tree.Path() / "sub");
    unit::WriteEmptyFile(tree.Path() / ".hidden");
    unit::MakeHidden(tree.Path() / ".hidden");
    std::filesystem::create_directory(tree.Path() / ".hdir");
    unit::MakeHidden(tree.Path() / ".hdir");
  }

  // Every name the search delivers, but "." and "..": Windows delivers them
  // as plain directories, POSIX as hidden ones.
  Names Found(const std::string& mask, DWORD attributes) {
    Names names;
    rtl::TSearchRec search;
    for (bool found = search.FindFirst(mask, attributes); found; found = search.FindNext()) {
      const std::string name = search.Name();
      if (name != "." && name != "..") names.insert(name);
    }
    return names;
  }

  unit::TempDir tree;
};

TEST_F(TSearchRecTest, PassesOverTheExcludedAttributes) {
  struct Case {
    DWORD attributes;
    Names names;
  };
  // An entry is delivered only if the mask covers its directory (0x10) and hidden (0x02)
  // attributes. ".hdir" has both, so it is missing under 0x10 and under 0x02 and appears first
  // under 0x12; "plain.txt" needs neither.
  const Case cases[] = {
      {0x00, {"plain.txt"}},
      {0x10, {"plain.txt", "sub"}},
      {0x02, {"plain.txt", ".hidden"}},
      {0x12, {"plain.txt", "sub", ".hidden", ".hdir"}},
      {0x37, {"plain.txt", "sub", ".hidden", ".hdir"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    EXPECT_EQ(Found(tree / "*", c.attributes), c.names);
  }
  EXPECT_EQ(Found(tree / "*.txt", 0x10), (Names{"plain.txt"}));
  // Naming a hidden entry exactly does not lift the filter.
  EXPECT_EQ(Found(tree / ".hidden", 0x10), Names{});
  EXPECT_EQ(Found(tree / ".hidden", 0x37), (Names{".hidden"}));
}

TEST_F(TSearchRecTest, ReportsEachEntrysAttributes) {
  rtl::TSearchRec search;
  ASSERT_TRUE(search.FindFirst(tree / "sub", 0x37));
  EXPECT_NE(search.Attr() & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // A new FindFirst on the same object starts over, with no FindClose between.
  ASSERT_TRUE(search.FindFirst(tree / ".hidden", 0x37));
  EXPECT_NE(search.Attr() & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(search.Attr() & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(TSearchRecTest, FailsForAnEmptyMaskOrNoMatchAndClosesHarmlessly) {
  rtl::TSearchRec search;
  EXPECT_FALSE(search.FindFirst("", 0x37));
  // After a failed FindFirst there is no search to continue, so FindNext reports false.
  EXPECT_FALSE(search.FindNext());
  EXPECT_FALSE(search.FindFirst(tree / "*.none", 0x37));
  EXPECT_FALSE(search.FindFirst((tree.Path() / "missing" / "*").string(), 0x37));
  ASSERT_TRUE(search.FindFirst(tree / "*", 0x37));
  search.FindClose();
  // A second close has no effect, and FindNext after it finds nothing although entries were left.
  search.FindClose();
  EXPECT_FALSE(search.FindNext());
}

// Every name the search delivers names its entry, and holds no separator
// and no wildcard that the entry's name does not: 한 is in neither code
// page 1252 nor 932, under which the tests run, and under 1252 a best fit
// would give fullwidth ＼ and ． as \ and ., so that x＼．． read x\.., the
// directory itself. Where the volume keeps aliases, such an entry comes as
// its alias.
TEST(TSearchRec, EveryNameNamesItsEntry) {
  unit::TempDir dir;
  unit::WriteEmptyFile(dir.Path() / std::filesystem::path(u8"\uD55C.txt"));
  std::filesystem::create_directory(dir.Path() / std::filesystem::path(u8"x\uFF3C\uFF0E\uFF0E"));
  unit::WriteEmptyFile(dir.Path() / "Long File Name.text");
  unit::WriteEmptyFile(dir.Path() / "short.txt");
  const std::string user = unit::CurrentUserName();
  ASSERT_FALSE(user.empty());
  unit::CurrentDirScope inside(dir.Path());
  rtl::TSearchRec search;
  Names names;
  for (bool found = search.FindFirst("*", 0x37); found; found = search.FindNext()) {
    const std::string name = search.Name();
    if (name == "." || name == "..") continue;
    SCOPED_TRACE(name);
    names.insert(name);
    EXPECT_EQ(name.find_first_of("?*\\/"), std::string::npos);
    std::string domain;
    std::string account;
    EXPECT_TRUE(Security::GetFileOwner(name, domain, account));
    EXPECT_EQ(account, user);
  }
  EXPECT_EQ(names.size(), 4u);
  EXPECT_TRUE(names.contains("Long File Name.text"));
  EXPECT_TRUE(names.contains("short.txt"));
}

}  // namespace
