#include <gtest/gtest.h>

#include <string>

#include "platform/StrFuncs.h"
#include "win32/Win32.h"

namespace {

using namespace std::string_literals;

TEST(StrFuncs, ClipAtNulAndAddBackslash) {
  const std::string d(1, Win32::kPathDelimiter);
  // The other platform's delimiter is an ordinary character here.
  const std::string other = Win32::kPathDelimiter == '/' ? "\\" : "/";
  const std::string long1024(1024, 'x');
  const std::string long2000(2000, 'y');
  struct Case {
    std::string s;
    std::string clipped;
    std::string withDelimiter;
  };
  const Case cases[] = {
      {"", "", ""},
      {"dir", "dir", "dir" + d},
      {"C:", "C:", "C:" + d},
      {"dir" + d, "dir" + d, "dir" + d},
      {d, d, d},
      {"dir" + d + d, "dir" + d + d, "dir" + d + d},
      {"dir" + other, "dir" + other, "dir" + other + d},
      {long1024, long1024, long1024 + d},
      {long2000, long2000, long2000 + d},
      // The decision looks at the part before the first NUL; the result is
      // built from the whole string.
      {"\0"s, "", "\0"s},
      {"\0abc"s, "", "\0abc"s},
      {"ab\0c"s, "ab", "ab\0c"s + d},
      {"ab\0"s, "ab", "ab\0"s + d},
      {"ab" + d + "\0c"s, "ab" + d, "ab" + d + "\0c"s},
      {"ab\0"s + d, "ab", "ab\0"s + d + d},
      {"a\0b\0c"s, "a", "a\0b\0c"s + d},
      {"ab" + d + "\0c\0"s, "ab" + d, "ab" + d + "\0c\0"s},
      {"\0a\0"s, "", "\0a\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.s));
    EXPECT_EQ(StrFuncs::ClipAtNul(c.s), c.clipped);
    EXPECT_EQ(StrFuncs::AddBackslash(c.s), c.withDelimiter);
  }
}

// In code page 932 a last byte 0x5C may be the second byte of a character
// such as ソ (83 5C): no backslash, so one is appended. Under a single-byte
// code page it is one.
TEST(StrFuncs, AddBackslashAfterADoubleByteCharacter) {
  if (Win32::kPathDelimiter != '\\') GTEST_SKIP() << "the delimiter is no second byte here";
  const bool doubleByte = Win32::IsLeadByte('\x83');
  struct Case {
    std::string s;
    std::string doubleByte;
    std::string singleByte;
  };
  const Case cases[] = {
      {"\x83\\", "\x83\\\\", "\x83\\"},
      {"C:\\\x83\\", "C:\\\x83\\\\", "C:\\\x83\\"},
      {"\x83\\\\", "\x83\\\\", "\x83\\\\"},
      {"\x83\x83\\", "\x83\x83\\", "\x83\x83\\"},
      {"a\x83\x83\x83\\", "a\x83\x83\x83\\\\", "a\x83\x83\x83\\"},
      {"\x83\\\0x"s, "\x83\\\0x\\"s, "\x83\\\0x"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.s));
    EXPECT_EQ(StrFuncs::AddBackslash(c.s), doubleByte ? c.doubleByte : c.singleByte);
  }
}

}  // namespace
