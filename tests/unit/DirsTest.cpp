#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "rtl/Dirs.h"
#include "win32/Win32.h"

namespace {

struct SplitCase {
  std::string path;
  std::string directoryPart;  // the name part is the rest
};

void ExpectSplits(const SplitCase& c) {
  SCOPED_TRACE(::testing::PrintToString(c.path));
  EXPECT_EQ(rtl::ExtractFilePath(c.path), c.directoryPart);
  EXPECT_EQ(rtl::ExtractFileName(c.path), c.path.substr(c.directoryPart.size()));
}

const bool kWindows = Win32::kPathDelimiter == '\\';

TEST(Dirs, SplitAtTheLastSeparator) {
  struct Case {
    std::string path;
    std::string onWindows;
    std::string onPosix;
  };
  const Case cases[] = {
      {"", "", ""},
      {"name.txt", "", ""},
      {"*.*", "", ""},
      {"C:\\data\\*.doc", "C:\\data\\", ""},
      {"C:\\", "C:\\", ""},
      {"\\\\server\\share\\f", "\\\\server\\share\\", ""},
      {"dir\\", "dir\\", ""},
      // A colon ends a drive on Windows, wherever it stands.
      {"C:*.doc", "C:", ""},
      {"C:", "C:", ""},
      {"a\\b:c", "a\\b:", ""},
      // The forward slash is a separator on both.
      {"C:/data/*.doc", "C:/data/", "C:/data/"},
      {"/srv/data/x", "/srv/data/", "/srv/data/"},
      {"/", "/", "/"},
      {"dir/", "dir/", "dir/"},
      {"a/b\\c", "a/b\\", "a/"},
      {"a\\b/c", "a\\b/", "a\\b/"},
      // Bytes of a UTF-8 name are no separators.
      {"d\xc3\xa9j\xc3\xa0/x", "d\xc3\xa9j\xc3\xa0/", "d\xc3\xa9j\xc3\xa0/"},
  };
  for (const Case& c : cases) ExpectSplits({c.path, kWindows ? c.onWindows : c.onPosix});
}

// The double-byte cases pick their results by the code page they meet; the
// run meant to meet code page 932 must not pass quietly under another.
TEST(Dirs, TheDoubleByteRunHasADoubleByteCodePage) {
  if (std::getenv("TVX_EXPECT_DOUBLE_BYTE") == nullptr) GTEST_SKIP() << "not the code-page-932 run";
  EXPECT_TRUE(Win32::IsLeadByte('\x95'));
}

// Code page 932 holds many characters whose second byte is 0x5C, the
// backslash: 表 (95 5C), ソ (83 5C), 能 (94 5C). Under a single-byte code page
// these bytes are two characters, and the split is at the backslash.
TEST(Dirs, SplitPassesOverTheSecondByteOfADoubleByteCharacter) {
  if (!kWindows) GTEST_SKIP() << "a backslash is no separator here";
  const bool doubleByte = Win32::IsLeadByte('\x95');
  struct Case {
    std::string path;
    std::string doubleByte;
    std::string singleByte;
  };
  const Case cases[] = {
      {"\x95\\", "", "\x95\\"},
      {"\x95\\*", "", "\x95\\"},
      {"sub\\\x95\\", "sub\\", "sub\\\x95\\"},
      {"Z:\\bin\\\x94\\.exe", "Z:\\bin\\", "Z:\\bin\\\x94\\"},
      {"\x83\\\\*.*", "\x83\\\\", "\x83\\\\"},
      {"C:\\\x83\\\\\x95\\", "C:\\\x83\\\\", "C:\\\x83\\\\\x95\\"},
      // 83 83 is one character, and the backslash after it is one.
      {"\x83\x83\\x", "\x83\x83\\", "\x83\x83\\"},
      // The colon and the forward slash never stand second in a character.
      {"\x95\\:x", "\x95\\:", "\x95\\:"},
      {"\x95\\/x", "\x95\\/", "\x95\\/"},
  };
  for (const Case& c : cases) ExpectSplits({c.path, doubleByte ? c.doubleByte : c.singleByte});
}

}  // namespace
