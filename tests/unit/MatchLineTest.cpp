/*
 * Checks which names are listed with and without the dot name setting: "." and ".." are refused
 * under both, while "..." counts as an ordinary dot name.
 */
#include <gtest/gtest.h>

#include "app/tarvex.h"

namespace {

TEST(IsListedName, DotNamesOnlyWithTheirSetting) {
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
    EXPECT_EQ(tarvex::IsListedName(c.name), c.listed);
    tarvex::DotNames = true;
    EXPECT_EQ(tarvex::IsListedName(c.name), c.dotsListed);
  }
  // The setting is global, so it is put back for later tests.
  tarvex::DotNames = false;
}

}  // namespace
