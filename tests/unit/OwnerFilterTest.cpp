#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tarvex.h"

namespace {

using Users = std::vector<std::string>;

rtl::TStringList MakeList(const Users& users) {
  rtl::TStringList list;
  for (const std::string& user : users) list.Add(user);
  return list;
}

TEST(OwnerMatches, DecidesByTheFirstNamingEntryElseByTheLast) {
  struct Case {
    Users users;
    bool a, b, c;  // listed for the owners a, b and c
  };
  const Case cases[] = {
      {{"~a"}, false, true, true},        {{"a", "b"}, true, true, false},
      {{"~a", "b"}, false, true, false},  {{"b", "~a"}, false, true, true},
      {{"~a", "~b"}, false, false, true}, {{"a", "~a"}, true, true, true},
      {{"~a", "a"}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.users));
    const rtl::TStringList users = MakeList(c.users);
    EXPECT_EQ(tarvex::OwnerMatches("a", users), c.a);
    EXPECT_EQ(tarvex::OwnerMatches("b", users), c.b);
    EXPECT_EQ(tarvex::OwnerMatches("c", users), c.c);
  }
}

TEST(OwnerMatches, EdgesOfTheUserListSyntax) {
  const std::string tail(46, 'z');
  const std::string used(254, 'n');  // characters 2 to 255 of the long negation
  struct Case {
    Users users;
    std::string account;
    bool listed;
  };
  const Case cases[] = {
      // The whole entry, tilde included, is compared first.
      {{"~a"}, "~a", true},
      {{"~a"}, "~A", true},
      {{"~"}, "anyone", true},
      {{"~"}, "~", true},
      {{"~"}, "", false},
      // An empty entry is plain and names only the empty account.
      {{""}, "", true},
      {{""}, "a", false},
      {{"~a", ""}, "c", false},
      {{"~~a"}, "~a", false},
      {{"~~a"}, "a", true},
      {{"a~"}, "a", false},
      {{"a~"}, "A~", true},
      // Only 254 characters of a negation take part.
      {{"~" + used + tail}, used, false},
      {{"~" + used + tail}, used + tail, true},
      {{"~" + used}, used, false},
      // A later duplicate matters only as the last of the list.
      {{"~a", "b", "~a"}, "c", true},
      {{"~a", "b"}, "c", false},
      {{"~a", "b", "~a"}, "a", false},
      // Folding covers a to z alone: not the bytes from 0x80 up, nor the
      // punctuation 0x20 apart from another.
      {{"admin"}, "ADMIN", true},
      {{"admin"}, "Admin", true},
      {{"ADMIN"}, "admin", true},
      {{"admin"}, "admins", false},
      {{"admin"}, "admi", false},
      {{"j\xe4ger"}, "J\xc4GER", false},
      {{"~j\xe4ger"}, "j\xc4ger", true},
      // The account is compared as the lookup gave it, in the ANSI code page
      // of the specifications, accented letters and all.
      {{"j\xfcrgen"}, "J\xfcrgen", true},
      {{"~j\xfcrgen"}, "J\xfcrgen", false},
      {{"jnrgen"}, "J\xfcrgen", false},
      {{"{a}"}, "[A]", false},
      {{"`a"}, "@A", false},
      {{}, "a", false},
      {{}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.users) + " for " + ::testing::PrintToString(c.account));
    EXPECT_EQ(tarvex::OwnerMatches(c.account, MakeList(c.users)), c.listed);
  }
}

}  // namespace
