#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/tarvex.h"

namespace {

using tarvex::PatternScan;

struct Case {
  const char* pattern;
  PatternScan scan;
  std::int64_t found;
  bool namesNothing;
};

TEST(PatternWarning, OnlyForANameWithoutWildcardsThatNothingAnswered) {
  const Case cases[] = {
      {"report.csv", PatternScan::kNamePart, 0, true},
      {"/srv/outgoing/report.csv", PatternScan::kNamePart, 0, true},
      // A wildcard in the directory part is an ordinary character there.
      {"/srv/a*b/report.csv", PatternScan::kNamePart, 0, true},
      {"report.csv", PatternScan::kNamePart, 1, false},
      {"/srv/*.csv", PatternScan::kNamePart, 0, false},
      {"report.cs?", PatternScan::kNamePart, 0, false},
      {"", PatternScan::kNamePart, 0, false},
      {"/srv/empty", PatternScan::kDirectory, 0, false},
      {"/srv/nonexist/report.csv", PatternScan::kNoDirectory, 0, false},
      // Never examined without /a, whether it is there or not.
      {".bashrc", PatternScan::kNamePart, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(tarvex::NamesNothing(c.pattern, c.scan, c.found), c.namesNothing);
  }
}

// A word that begins with '-' was most likely meant as an option.
TEST(PatternWarning, SaysHowOptionsAreWrittenForADashWord) {
  EXPECT_EQ(tarvex::NamesNothingMessage("-s"),
            "-s: No such file or directory (options begin with /, as /s)");
  EXPECT_EQ(tarvex::NamesNothingMessage("--recursive"),
            "--recursive: No such file or directory (options begin with /, as /s)");
  EXPECT_EQ(tarvex::NamesNothingMessage("a-s"), "a-s: No such file or directory");
  EXPECT_EQ(tarvex::NamesNothingMessage("/srv/-s"), "/srv/-s: No such file or directory");
}

TEST(PatternWarning, ForADotNameWhenDotNamesAreListed) {
  tarvex::DotNames = true;
  EXPECT_TRUE(tarvex::NamesNothing(".bashrc", PatternScan::kNamePart, 0));
  EXPECT_FALSE(tarvex::NamesNothing("..", PatternScan::kNamePart, 0));
  tarvex::DotNames = false;
}

}  // namespace
