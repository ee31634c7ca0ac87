#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/tarvex.h"
#include "rtl/Args.h"
#include "win32/Win32.h"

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

// Hands a made-up argv to the argument access, as the process entry would.
void InitArgumentsFrom(const Tokens& argv) {
  std::vector<std::string> storage = argv;
  std::vector<char*> pointers;
  pointers.reserve(storage.size() + 1);
  for (std::string& arg : storage) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  rtl::InitArguments(static_cast<int>(storage.size()), pointers.data());
}

Tokens Arguments() {
  Tokens args;
  for (int i = 1; i <= rtl::ParamCount(); ++i) args.push_back(rtl::ParamStr(i));
  return args;
}

TEST(InitArguments, TakesThePlatformsOwnArguments) {
  InitArgumentsFrom({"prog", "/o:a", "", "x y"});
  if constexpr (Win32::kArgumentsComeSplit) {
    // The shell has split them already; an empty element is no argument.
    EXPECT_EQ(Arguments(), (Tokens{"/o:a", "x y"}));
  } else {
    // Windows hands over one line, which the program splits itself (the
    // table of SplitCommandLine above; the command-line suite passes words
    // with blanks): the made-up argv plays no part.
    const Tokens args = Arguments();
    for (const char* madeUp : {"/o:a", "x y"}) {
      EXPECT_EQ(std::find(args.begin(), args.end(), madeUp), args.end()) << madeUp;
    }
  }
  EXPECT_EQ(rtl::ParamStr(rtl::ParamCount() + 1), "");
  EXPECT_EQ(rtl::ParamStr(-1), "");
}

Tokens Items(const rtl::TStringList& list) {
  Tokens items;
  for (std::size_t i = 0; i < list.Count(); ++i) items.push_back(list[i]);
  return items;
}

struct Settings {
  bool recurse;
  bool shortNames;
  bool verbose;
  bool operator==(const Settings&) const = default;
};

void PrintTo(const Settings& s, std::ostream* os) {
  *os << "{recurse " << s.recurse << ", short " << s.shortNames << ", verbose " << s.verbose << "}";
}

TEST(ParseArguments, FollowsTheOptionGrammar) {
  if (!Win32::kArgumentsComeSplit) {
    GTEST_SKIP() << "this build takes its arguments from GetCommandLineA, not from a made-up "
                    "argv; the option grammar is checked on the POSIX build, the splitting of "
                    "the command line on both";
  }
  struct Case {
    Tokens args;
    Tokens users;
    Tokens files;
    Settings settings;
  };
  const Case cases[] = {
      {{"/S", "/Short", "/V"}, {}, {}, {true, true, true}},
      {{"/o:a", "/s", "/short", "/v", "/-s", "/-short", "/-v"}, {"a"}, {}, {false, false, false}},
      // User names are lower-cased; patterns keep their letters.
      {{"/O:Admin", "C:\\Temp\\*.TXT"}, {"admin"}, {"C:\\Temp\\*.TXT"}, {}},
      {{"/o:"}, {""}, {}, {}},
      {{"/O:~Other Users", "/o:a,b"}, {"~other users", "a,b"}, {}, {}},
      // Option words must be the whole argument; anything else is a pattern.
      {{"/SH", "/s:", "-s", "/o", "/O", "/??", "/?", "/Shorter", "/-S-"},
       {},
       {"/SH", "/s:", "-s", "/o", "/O", "/??", "/?", "/Shorter", "/-S-"},
       {}},
      // The last word of a setting wins, wherever the patterns stand.
      {{"/s", "x", "/-s"}, {}, {"x"}, {false, false, false}},
      {{"x", "/s"}, {}, {"x"}, {true, false, false}},
      {{"/o:a", "x", "/O:A", "x", "/o:"}, {"a", "a", ""}, {"x", "x"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    tarvex::UserList = std::make_unique<rtl::TStringList>();
    tarvex::FileList = std::make_unique<rtl::TStringList>();
    tarvex::Recurse = tarvex::ShortNames = tarvex::Verbose = false;
    Tokens argv = c.args;
    argv.insert(argv.begin(), "prog");
    InitArgumentsFrom(argv);

    tarvex::ParseArguments();

    EXPECT_EQ(Items(*tarvex::UserList), c.users);
    EXPECT_EQ(Items(*tarvex::FileList), c.files);
    EXPECT_EQ((Settings{tarvex::Recurse, tarvex::ShortNames, tarvex::Verbose}), c.settings);
  }
  tarvex::UserList.reset();
  tarvex::FileList.reset();
}

}  // namespace
