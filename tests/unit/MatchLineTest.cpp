#include <gtest/gtest.h>

#include <string>

#include "app/tarvex.h"
#include "win32/Win32.h"

namespace {

TEST(IsListedName, DotNamesOnlyWithTheirSettingOrWrittenLiterally) {
  struct Case {
    const char* name;
    bool listed;      // without /a
    bool dotsListed;  // with /a
  };
  const Case cases[] = {
      {"f", true, true},    {"a.b", true, true},  {".hidden", false, true}, {".", false, false},
      {"..", false, false}, {"...", false, true}, {"..x", false, true},     {".x.", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tarvex::DotNames = false;
    EXPECT_EQ(tarvex::IsListedName(c.name, false), c.listed);
    // A name that a pattern gives without wildcards is examined as /a
    // would have it, where the platform says so.
    EXPECT_EQ(tarvex::IsListedName(c.name, true),
              Win32::kLiteralDotNamesExamined ? c.dotsListed : c.listed);
    tarvex::DotNames = true;
    EXPECT_EQ(tarvex::IsListedName(c.name, false), c.dotsListed);
    EXPECT_EQ(tarvex::IsListedName(c.name, true), c.dotsListed);
  }
  tarvex::DotNames = false;
}

// An owner without an account by its uid where accounts have numbers (the
// SID's prefix left off), else by its SID; one whose SID is unknown too, "?".
TEST(OwnerShown, TheNameElseTheNumberElseTheSid) {
  const std::string numbered = std::string(Win32::kAccountNumberSidPrefix) + "1007";
  struct Case {
    const char* title;
    std::string account;
    std::string sid;
    std::string shown;
  };
  const Case cases[] = {
      {"named", "ann", "", "ann"},
      {"named, with its sid", "ann", numbered, "ann"},
      {"orphan", "", numbered, "1007"},
      {"orphan of another authority", "", "S-1-5-21-7-8-9-1005", "S-1-5-21-7-8-9-1005"},
      {"unknown", "", "", "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(tarvex::OwnerShown(c.account, c.sid), c.shown);
  }
}

}  // namespace
