// The command-line split, on any line: what its tokens may hold, that they
// take every byte but blanks and double quotes from the line in order, and
// that quoting every token gives the same tokens back.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Args.h"
#include "tests/fuzz/Property.h"

namespace {

using Tokens = std::vector<std::string>;
using fuzz::Require;

bool IsBlank(char c) { return c >= 0x01 && c <= 0x20; }

std::string Joined(const Tokens& tokens) {
  std::string joined;
  for (const std::string& token : tokens) joined += token;
  return joined;
}

// The bytes that are neither blanks nor double quotes, in order.
std::string Solid(std::string_view text) {
  std::string solid;
  std::copy_if(text.begin(), text.end(), std::back_inserter(solid),
               [](char c) { return !IsBlank(c) && c != '"'; });
  return solid;
}

bool IsSubsequence(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (char c : part) {
    at = whole.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

// A line in which every token stands in double quotes of its own, so that its
// blanks stay in it, with a vanishing pair of double quotes after each.
std::string QuoteEach(const Tokens& tokens) {
  std::string line;
  for (const std::string& token : tokens) line += '"' + token + "\" \"\"\t";
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::Bytes(data, size);
  const std::string_view line = input.substr(0, input.find('\0'));
  const Tokens tokens = rtl::SplitCommandLine(input);

  Require(!tokens.empty(), "there is always a token 0");
  const bool hasQuote = line.find('"') != std::string_view::npos;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    Require(token.find('"') == std::string::npos, "no token holds a double quote");
    Require(i == 0 || !token.empty(), "no token after token 0 is empty");
    Require(hasQuote || std::none_of(token.begin(), token.end(), IsBlank),
            "a blank enters a token only inside a quoted stretch");
  }
  const std::string joined = Joined(tokens);
  Require(IsSubsequence(joined, line),
          "the tokens together are a subsequence of the line before its first NUL");
  // The split stops only at the end of the line or at a double quote that
  // ends it, so it loses nothing else.
  Require(Solid(joined) == Solid(line), "only blanks and double quotes are left out");
  Require(rtl::SplitCommandLine(input) == tokens, "splitting is deterministic");
  Require(rtl::SplitCommandLine(line) == tokens, "nothing after the first NUL counts");
  // An empty token 0 would be quoted as a vanishing pair of double quotes.
  if (!tokens[0].empty()) {
    Require(rtl::SplitCommandLine(QuoteEach(tokens)) == tokens,
            "quoting every token and adding empty pairs gives the same tokens back");
  }
  return 0;
}
