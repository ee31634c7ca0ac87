#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/tarvex.h"
#include "win32/Win32.h"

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
      // The directory's parent is never an entry of its own.
      {"..", PatternScan::kNamePart, 0, false},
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

// Where a dot name written without wildcards is examined, one that nothing
// answered named nothing; elsewhere it is never examined, there or not.
TEST(PatternWarning, ForADotNameWrittenLiterally) {
  EXPECT_EQ(tarvex::NamesNothing(".bashrc", PatternScan::kNamePart, 0),
            Win32::kLiteralDotNamesExamined);
  EXPECT_EQ(tarvex::NamesNothing("home/ann/.bashrc", PatternScan::kNamePart, 0),
            Win32::kLiteralDotNamesExamined);
  EXPECT_FALSE(tarvex::NamesNothing(".bash*", PatternScan::kNamePart, 0));
}

TEST(PatternWarning, ForADotNameWhenDotNamesAreListed) {
  tarvex::DotNames = true;
  EXPECT_TRUE(tarvex::NamesNothing(".bashrc", PatternScan::kNamePart, 0));
  EXPECT_FALSE(tarvex::NamesNothing("..", PatternScan::kNamePart, 0));
  tarvex::DotNames = false;
}

}  // namespace
