#include <gtest/gtest.h>

#include <string>

#include "win32/posix/Wildcard.h"

namespace {

using namespace std::string_literals;

TEST(MatchesMask, WindowsWildcardsOverPosixNames) {
  struct Case {
    std::string name;
    std::string mask;
    bool matches;
  };
  const Case cases[] = {
      {"a.txt", "*.*", true},
      {"README", "*.*", true},
      {".profile", "*.*", true},
      {"a.b.c", "*.*", true},
      {"", "*", true},
      {"anything", "*", true},
      {"a.txt", "*.txt", true},
      {"a.txt.bak", "*.txt", false},
      {"a.TXT", "*.txt", false},
      {"A.txt", "a.txt", false},
      {"a.txt", "a.txt", true},
      {"a.tx", "a.txt", false},
      {"a.txtx", "a.txt", false},
      {"a", "?", true},
      {"", "?", false},
      {"ab", "?", false},
      {"a.c", "a?c", true},
      {"abc", "???", true},
      {"ab", "???", false},
      {"a", "a.*", true},
      {"a.", "a.*", true},
      {"a.b", "a.*", true},
      {"ab", "a.*", false},
      {"a", "a.", true},
      {"ab", "a.", false},
      {"abcbcd", "a*bcd", true},
      {"abcbce", "a*bcd", false},
      {"aXbYc", "a*b*c", true},
      {"acb", "a*b*c", false},
      {"a*b", "a*b", true},
      {"a\0b"s, "a?b", true},
      {"\xe4.txt", "?.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name) + " against " + c.mask);
    EXPECT_EQ(Posix::MatchesMask(c.name, c.mask, Posix::NameText::kBytes), c.matches);
    EXPECT_EQ(Posix::MatchesMask(c.name, c.mask, Posix::NameText::kUtf8), c.matches);
  }
}

// Where the locale's character set is UTF-8, '?' stands for one character
// of a valid UTF-8 name (one code point: a decomposed é is two); a name or
// a mask that is not valid UTF-8 is matched byte by byte.
TEST(MatchesMask, QuestionMarkIsOneCharacterOfUtf8) {
  struct Case {
    std::string name;
    std::string mask;
    bool bytes;  // by NameText::kBytes
    bool utf8;   // by NameText::kUtf8
  };
  const Case cases[] = {
      {"r\u00e9sum\u00e9.txt", "r?sum?.txt", false, true},
      {"r\u00e9sum\u00e9.txt", "r??sum??.txt", true, false},
      {"\u65e5\u672c.txt", "??.txt", false, true},
      {"\u20ac", "?", false, true},
      {"\u20ac", "???", true, false},
      // '*' gives back whole characters: it cannot leave two pieces of one
      // character to two '?'.
      {"\u20ac", "*??", true, false},
      {"\u20ac\u20ac", "?*?", true, true},
      {"\U0001f600", "?", false, true},
      {"\u00e9.txt", "?.*", false, true},
      {"e\u0301", "?", false, false},
      {"e\u0301", "??", false, true},
      {"a\u00e9b", "a*b", true, true},
      {"ab", "?", false, false},
      // Latin-1, an overlong '/', a surrogate: not UTF-8, so bytes.
      {"r\xe9sum\xe9.txt", "r?sum?.txt", true, true},
      {"\xc0\xaf", "?", false, false},
      {"\xc0\xaf", "??", true, true},
      {"\xed\xa0\x80", "???", true, true},
      // A mask that is not UTF-8 (a lone continuation byte) is bytes too.
      {"\u00e9", "?\xa9", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name) + " against " + ::testing::PrintToString(c.mask));
    EXPECT_EQ(Posix::MatchesMask(c.name, c.mask, Posix::NameText::kBytes), c.bytes);
    EXPECT_EQ(Posix::MatchesMask(c.name, c.mask, Posix::NameText::kUtf8), c.utf8);
  }
}

TEST(IsValidUtf8, ShortestFormsOfCodePointsOnly) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"abc", true},
      {"\u00e9", true},
      {"\u20ac", true},
      {"\U0001f600", true},
      {"\xed\x9f\xbf", true},      // U+D7FF, the last before the surrogates
      {"\xee\x80\x80", true},      // U+E000, the first after them
      {"\xf4\x8f\xbf\xbf", true},  // U+10FFFF
      {"\xc3", false},             // cut short
      {"\xe2\x82", false},
      {"\xa9", false},      // a continuation byte alone
      {"\xc0\xaf", false},  // overlong
      {"\xc1\xbf", false},
      {"\xe0\x80\xaf", false},
      {"\xf0\x80\x80\xaf", false},
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xe2\x28\xa1", false},  // no continuation where one belongs
      {"a\0\u00e9"s, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(Posix::IsValidUtf8(c.text), c.valid);
  }
}

}  // namespace
