/*
 * Checks the Win32pas wrappers for character set conversion, short path names and the Windows NT
 * query, with the path tests run on real files in temporary directories.
 */
#include <gtest/gtest.h>

#include <filesystem>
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
  // The s suffix keeps the characters after an embedded NUL, so the conversion itself has to cut
  // "ab\0cd" to "ab".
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
  // Declared after dir and so destroyed before it; the relative names below need it alive.
  unit::CurrentDirScope inside(dir.Path());
  EXPECT_EQ(Win32pas::GetShortName("short.txt"), "short.txt");
  EXPECT_EQ(Win32pas::GetShortName("subdir"), "subdir");
  EXPECT_EQ(Win32pas::GetShortName("missing.txt"), "");
  EXPECT_EQ(Win32pas::GetShortName("nodir/short.txt"), "");
  EXPECT_EQ(Win32pas::GetShortName(""), "");
}

// A full path longer than the ANSI call takes on Windows (MAX_PATH) still
// has its short form: its parts that are their own 8.3 form as they are, the
// file's long name as its alias.
TEST(Win32pas, GetShortNameOfAPathPastMaxPath) {
  unit::TempDir dir;
  std::filesystem::path deep = dir.Path();
  // Each pass adds nine characters, a separator and eight letters, so the directory path ends 300
  // to 308 long; create_directory makes one level at a time.
  while (deep.string().size() < 300) {
    deep /= "dddddddd";
    std::filesystem::create_directory(unit::Literally(deep));
  }
  unit::WriteEmptyFile(unit::Literally(deep / "Long File Name.text"));
  const std::string path = (deep / "Long File Name.text").string();

  const std::string shortName = Win32pas::GetShortName(path);
  // The temporary directory's own path may shorten, so its short form is asked for separately; the
  // added levels must come back unchanged.
  const std::string directories = Win32pas::GetShortName(dir.Path().string()) +
                                  deep.string().substr(dir.Path().string().size()) +
                                  Win32::kPathDelimiter;
  ASSERT_TRUE(shortName.starts_with(directories)) << shortName;
  const std::string last = shortName.substr(directories.size());
  if (unit::SearchGivesAliases()) {
    // Twelve is the 8.3 limit: eight characters, a dot and three more, which cuts ".text" to
    // ".TEX".
    EXPECT_TRUE(last.starts_with("LONG") && last.ends_with(".TEX") && last.size() <= 12) << last;
  } else {
    EXPECT_EQ(last, "Long File Name.text");
  }
  EXPECT_EQ(Win32pas::GetShortName(path + "x"), "");
}

TEST(Win32pas, IsWindowsNT) { EXPECT_TRUE(Win32pas::IsWindowsNT()); }

}  // namespace
