#include <gtest/gtest.h>

#include <string>

#include "platform/Win32pas.h"
#include "tests/unit/Fixtures.h"

namespace {

using namespace std::string_literals;

TEST(Win32pas, ConversionsKeepAsciiAndStopAtNul) {
  std::string printable;
  for (char c = 0x20; c < 0x7f; ++c) printable += c;
  struct Case {
    std::string s;
    std::string converted;
  };
  const Case cases[] = {
      {"", ""},
      {printable, printable},
      {"ab\0cd"s, "ab"},
      {"\0ab"s, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.s));
    EXPECT_EQ(Win32pas::AnsiToOem(c.s), c.converted);
    EXPECT_EQ(Win32pas::OemToAnsi(c.s), c.converted);
  }
}

TEST(Win32pas, GetShortNameOfExistingAndMissingPaths) {
  unit::TempDir dir;
  unit::WriteEmptyFile(dir.Path() / "short.txt");
  std::filesystem::create_directory(dir.Path() / "subdir");
  unit::CurrentDirScope inside(dir.Path());
  EXPECT_EQ(Win32pas::GetShortName("short.txt"), "short.txt");
  EXPECT_EQ(Win32pas::GetShortName("subdir"), "subdir");
  EXPECT_EQ(Win32pas::GetShortName("missing.txt"), "");
  EXPECT_EQ(Win32pas::GetShortName("nodir/short.txt"), "");
  EXPECT_EQ(Win32pas::GetShortName(""), "");
}

TEST(Win32pas, IsWindowsNT) { EXPECT_TRUE(Win32pas::IsWindowsNT()); }

}  // namespace
