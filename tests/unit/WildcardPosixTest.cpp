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
    EXPECT_EQ(Posix::MatchesMask(c.name, c.mask), c.matches);
  }
}

}  // namespace
