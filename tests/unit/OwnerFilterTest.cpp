#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tarvex.h"
#include "rtl/Strings.h"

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
      // Of ASCII, a to z fold alone: not the punctuation 0x20 apart from
      // another.
      {{"admin"}, "ADMIN", true},
      {{"admin"}, "Admin", true},
      {{"ADMIN"}, "admin", true},
      {{"admin"}, "admins", false},
      {{"admin"}, "admi", false},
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

// Beyond A to Z, a capital folds exactly where the system lowers it in its
// ANSI code page, on both sides: under code page 1252 each pair is one name;
// under 932, where these bytes are no letters with a case, and on POSIX,
// which lowers A to Z alone, two.
TEST(OwnerMatches, FoldsAsTheSystemLowers) {
  struct Case {
    std::string spec;
    std::string account;
  };
  const Case cases[] = {
      {"j\xe4ger", "J\xc4GER"},  // jäger, JÄGER
      {"\xfcmit", "\xdcmit"},    // ümit, Ümit
      {"\xdcMIT", "\xfcmit"},    // a specification lowered by nobody
      {"\xe9", "\xc9"},          // é, É
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.spec) + " for " + ::testing::PrintToString(c.account));
    const bool oneName = rtl::LowerCase(c.spec) == rtl::LowerCase(c.account);
    EXPECT_EQ(tarvex::OwnerMatches(c.account, MakeList({c.spec})), oneName);
    EXPECT_EQ(tarvex::OwnerMatches(c.account, MakeList({"~" + c.spec})), !oneName);
  }
}

}  // namespace

namespace {

// An owner answers to its SID too, named or not: the owner "a" has the SID
// S-1-22-1-5, an orphan (no name) S-1-22-1-7.
TEST(OwnerMatches, NamesTheOwnerBySidToo) {
  struct Case {
    Users users;
    bool a, orphan, unknownSid;  // listed for a, for the orphan, for a without its SID
  };
  const Case cases[] = {
      {{"s-1-22-1-5"}, true, false, false},
      {{"~s-1-22-1-5"}, false, true, true},
      {{"s-1-22-1-7"}, false, true, false},
      {{"~s-1-22-1-7"}, true, false, true},
      // The first specification that names the owner decides, by name or SID.
      {{"~a", "s-1-22-1-5"}, false, false, false},
      {{"s-1-22-1-5", "~a"}, true, true, false},
      // The empty name is the orphan's, never the unknown SID's.
      {{""}, false, true, false},
      {{"s-1-22-1-"}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.users));
    const rtl::TStringList users = MakeList(c.users);
    EXPECT_EQ(tarvex::OwnerMatches("a", "S-1-22-1-5", users), c.a);
    EXPECT_EQ(tarvex::OwnerMatches("", "S-1-22-1-7", users), c.orphan);
    EXPECT_EQ(tarvex::OwnerMatches("a", "", users), c.unknownSid);
  }
}

// Only a specification that could equal a SID's string form asks for each
// owner's SID: a walk that names none is spared formatting them.
TEST(NamesSomeSid, OnlyASpecificationThatBeginsAsASid) {
  struct Case {
    Users users;
    bool names;
  };
  const Case cases[] = {
      {{"s-1-22-1-5"}, true}, {{"~s-1-22-1-5"}, true}, {{"a", "S-1-5-18"}, true},
      {{"s-"}, true},         {{"a"}, false},          {{"~a", ""}, false},
      {{"s"}, false},         {{"~"}, false},          {{"~~s-1"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tarvex::NamesSomeSid(MakeList(c.users)), c.names)
        << ::testing::PrintToString(c.users);
  }
}

}  // namespace
