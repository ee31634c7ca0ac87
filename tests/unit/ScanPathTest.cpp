#include <gtest/gtest.h>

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

}  // namespace
