#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/Args.h"

namespace {

using Tokens = std::vector<std::string>;

TEST(SplitCommandLine, FollowsTheWindowsSplittingRules) {
  struct Case {
    const char* line;
    Tokens tokens;
  };
  const Case cases[] = {
      {"", {""}},
      {"prog", {"prog"}},
      {"prog a b", {"prog", "a", "b"}},
      {"  prog\t a \x01 b\x1f", {"prog", "a", "b"}},
      // A quoted stretch joins blanks into its token; collection goes on after it.
      {"prog a\"b c\"d", {"prog", "ab cd"}},
      {"prog \"My Files\\*.doc\"", {"prog", "My Files\\*.doc"}},
      // A pair of double quotes vanishes, wherever it stands between tokens.
      {"prog \"\" a \"\"  \"\" b", {"prog", "a", "b"}},
      {"prog a\"\"b", {"prog", "ab"}},
      // A quoted stretch runs to the end of the line when it is not closed.
      {"prog \"a b", {"prog", "a b"}},
      // A single double quote at the end is an empty token: it ends the list.
      {"prog a \"", {"prog", "a"}},
      {"prog \"\"\" a", {"prog", " a"}},
      // No escape character: a backslash is ordinary and a quote never enters a token.
      {"prog a\\\"b c\\\" d", {"prog", "a\\b c\\", "d"}},
      {"prog \\\\server\\share\\", {"prog", "\\\\server\\share\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(rtl::SplitCommandLine(c.line), c.tokens);
  }
}

TEST(SplitCommandLine, EndsAtAnEmbeddedNul) {
  EXPECT_EQ(rtl::SplitCommandLine(std::string_view("prog a\0b", 8)), (Tokens{"prog", "a"}));
}

TEST(SplitCommandLine, KeepsLongTokensWhole) {
  std::string longArgument(1000, 'x');
  EXPECT_EQ(rtl::SplitCommandLine("prog " + longArgument), (Tokens{"prog", longArgument}));
}

}  // namespace
