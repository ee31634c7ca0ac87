#include <gtest/gtest.h>

#include <string>

#include "rtl/Strings.h"

namespace {

// On POSIX only A to Z are lowered: every other byte, from 0x80 too, is kept,
// since it may be a piece of a multibyte character.
TEST(LowerCase, LowersOnlyAToZ) {
  std::string every(256, '\0');
  std::string expected(256, '\0');
  for (int byte = 0; byte < 256; ++byte) {
    every[byte] = static_cast<char>(byte);
    expected[byte] = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
  }
  EXPECT_EQ(rtl::LowerCase(every), expected);
  // "\xC3\x84" is UTF-8's capital A with diaeresis: it stays as it is.
  EXPECT_EQ(rtl::LowerCase("J\xC3\x84RGEN"), "j\xC3\x84rgen");
  EXPECT_EQ(rtl::LowerCase(""), "");
}

}  // namespace
