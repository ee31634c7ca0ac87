#include <gtest/gtest.h>

#include <string>

#include "app/tarvex.h"
#include "win32/Win32.h"

namespace {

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
