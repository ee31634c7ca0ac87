#include <gtest/gtest.h>

#include <string>

#include "app/Status.h"
#include "rtl/StatusLine.h"

namespace {

TEST(StatusLine, ShowsNothingThatMovesTheCursorAndCutsWithinTheWidth) {
  struct Case {
    const char* text;
    std::size_t columns;
    const char* shown;
  };
  const Case cases[] = {
      {"/srv/data", 20, "/srv/data"},
      {"/srv/data", 4, "/srv"},
      {"/srv/data", 0, ""},
      {"a\nb\rc\td\x1b[2Je\x7f", 20, "a?b?c?d?[2Je?"},
      // Two bytes of UTF-8, one column; three bytes, perhaps two columns.
      {"caf\xc3\xa9s", 5, "caf\xc3\xa9s"},
      {"\xe6\x97\xa5\xe6\x9c\xac", 3, "\xe6\x97\xa5"},
      {"\xe6\x97\xa5\xe6\x9c\xac", 4, "\xe6\x97\xa5\xe6\x9c\xac"},
      {"\xf0\x9f\x93\x81/x", 4, "\xf0\x9f\x93\x81/x"},
      // Bytes of no character: Latin-1, a lone continuation, a cut or
      // overlong sequence, a C1 control (CSI).
      {"\xe9t\xe9", 10, "?t?"},
      {"\x80x", 10, "?x"},
      {"x\xe6\x97", 10, "x??"},
      {"\xc0\xaf\xe0\x80\xaf", 10, "?????"},
      {"\xc2\x9b[2J", 10, "??[2J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rtl::TerminalText(c.text, c.columns), c.shown);
  }
}

TEST(StatusLine, TellsCountsTimeAndDirectory) {
  EXPECT_EQ(tarvex::StatusText(12, 3, 7, "/srv"), "12 scanned, 3 matches, 0:07 /srv");
  EXPECT_EQ(tarvex::StatusText(0, 0, 600, ""), "0 scanned, 0 matches, 10:00");
  EXPECT_EQ(tarvex::StatusText(10000000, 42, 3725, "/"), "10000000 scanned, 42 matches, 1:02:05 /");
}

}  // namespace
