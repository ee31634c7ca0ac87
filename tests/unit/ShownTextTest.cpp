#include <gtest/gtest.h>

#include <string>

#include "rtl/ShownText.h"

namespace {

using namespace std::string_literals;

TEST(EscapedControls, ShowsEveryControlByteAsAnEscape) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"/srv/a b.txt", "/srv/a b.txt"},
      {"x\ny\rz", "x\\ny\\rz"},
      {"\x1b]0;root\a\x1b[2J", "\\e]0;root\\x07\\e[2J"},
      {"\t\x01\x1a\x1f\x7f", "\\x09\\x01\\x1A\\x1F\\x7F"},
      {"a\0b"s, "a\\x00b"},
      // The C1 controls in UTF-8 (CSI is C2 9B); other characters stay.
      {"\xc2\x9b"
       "2J\xc2\x80",
       "\\xC2\\x9B2J\\xC2\\x80"},
      {"caf\xc3\xa9 \xe6\x97\xa5 \xc2\xa0", "caf\xc3\xa9 \xe6\x97\xa5 \xc2\xa0"},
      {"\xe9\xc2", "\xe9\xc2"},
      // Escaped once, it is shown as it is.
      {"x\\ny", "x\\ny"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rtl::EscapedControls(c.text), c.shown);
    EXPECT_EQ(rtl::EscapedControls(c.shown), c.shown);
  }
}

}  // namespace
