/*
 * Checks Posix::PrintableIn under a multibyte and a single-byte character set. Each text goes
 * through C.UTF-8 and through C, and both results are compared with the table, so that a row shows
 * how the same bytes fare in either.
 */
#include <gtest/gtest.h>
#include <locale.h>

#include <string>

#include "win32/posix/Locale.h"

namespace {

// A locale of character types, released at the end.
class CharacterSet {
 public:
  explicit CharacterSet(const char* name)
      : locale_(newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) {}
  CharacterSet(const CharacterSet&) = delete;
  CharacterSet& operator=(const CharacterSet&) = delete;
  ~CharacterSet() {
    if (locale_ != static_cast<locale_t>(nullptr)) freelocale(locale_);
  }
  locale_t Get() const { return locale_; }

 private:
  locale_t locale_;
};

std::string Printable(const CharacterSet& set, const std::string& text) {
  // The result is never longer than the text: a '?' stands for one byte or more, so \xc2\x9b
  // shrinks to a single '?' under UTF-8. The returned length cuts off the rest.
  std::string shown(text.size(), '\0');
  shown.resize(Posix::PrintableIn(set.Get(), text, shown.data()));
  return shown;
}

TEST(PrintableIn, ShowsWhatTheCharacterSetCannotPrintAsQuestionMarks) {
  struct Case {
    std::string text;
    std::string utf8;
    std::string ascii;
  };
  const Case cases[] = {
      {"/srv/a b.txt", "/srv/a b.txt", "/srv/a b.txt"},
      {"e\x1b]0;x\a\x1b[2J", "e?]0;x??[2J", "e?]0;x??[2J"},
      {"x\ny\rz\x7f", "x?y?z?", "x?y?z?"},
      {"r\xc3\xa9sum\xc3\xa9", "r\xc3\xa9sum\xc3\xa9", "r??sum??"},
      {"\xe6\x97\xa5", "\xe6\x97\xa5", "???"},
      // Latin-1, a cut sequence, a C1 control (CSI).
      {"\xe9t\xe9", "?t?", "?t?"},
      {"x\xe6\x97", "x??", "x??"},
      {"\xc2\x9b[2J", "?[2J", "??[2J"},
  };
  const CharacterSet utf8("C.UTF-8");
  const CharacterSet ascii("C");
  // Where the system lacks C.UTF-8, newlocale gives a null locale, with which there is nothing to
  // compare.
  if (utf8.Get() == static_cast<locale_t>(nullptr)) GTEST_SKIP() << "no locale C.UTF-8";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Printable(utf8, c.text), c.utf8);
    EXPECT_EQ(Printable(ascii, c.text), c.ascii);
  }
}

}  // namespace
