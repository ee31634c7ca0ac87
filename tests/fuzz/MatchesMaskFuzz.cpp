// File-mask matching, against a table-filling reference on short inputs and
// against masks whose answer is known from how they are made, with names
// read as bytes and as UTF-8.
//
// First byte: the length of the name, which follows it; the rest is the
// mask, and its bytes also choose how a name is turned into a mask.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/Property.h"
#include "win32/posix/Wildcard.h"

namespace {

using fuzz::Require;
using Posix::IsValidUtf8;
using Posix::MatchesMask;
using Posix::NameText;

// Beyond this the reference's table costs more than it finds.
constexpr std::size_t kReferenceLimit = 64;

// A name or a mask cut into its characters, each the bytes that encode it.
using Characters = std::vector<std::string_view>;

// Each byte a character, or, where the text is UTF-8, each code point: the
// bytes up to the next byte that begins one.
Characters CharactersOf(std::string_view text, bool utf8) {
  Characters characters;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at + 1;
    while (utf8 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      ++end;
    }
    characters.push_back(text.substr(at, end - at));
    at = end;
  }
  return characters;
}

// '*' and '?' alone, over characters. fits[i][j]: the name from character i
// on matches the mask from character j on.
bool ReferenceWildcards(const Characters& name, const Characters& mask) {
  const std::size_t n = name.size();
  const std::size_t m = mask.size();
  std::vector<std::vector<bool>> fits(n + 1, std::vector<bool>(m + 1, false));
  fits[n][m] = true;
  for (std::size_t i = n + 1; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      if (mask[j] == "*") {
        fits[i][j] = fits[i][j + 1] || (i < n && fits[i + 1][j]);
      } else {
        fits[i][j] = i < n && (mask[j] == "?" || mask[j] == name[i]) && fits[i + 1][j + 1];
      }
    }
  }
  return fits[0][0];
}

// Characters are code points where the text is read as UTF-8 and both the
// name and the mask are valid UTF-8, else bytes. The Windows habits seen
// another way: a mask that ends in "." or ".*" takes a name as if it ended
// in a dot, so "a.*" and "a." both match "a".
bool ReferenceMatches(std::string_view name, std::string_view mask, NameText text) {
  const bool utf8 = text == NameText::kUtf8 && IsValidUtf8(name) && IsValidUtf8(mask);
  const Characters maskCharacters = CharactersOf(mask, utf8);
  if (ReferenceWildcards(CharactersOf(name, utf8), maskCharacters)) return true;
  const bool dotEnded = mask.ends_with('.') || mask.ends_with(".*");
  const std::string dotted = std::string(name) + '.';
  return dotEnded && ReferenceWildcards(CharactersOf(dotted, utf8), maskCharacters);
}

bool HasWildcard(std::string_view mask) {
  return mask.find_first_of("*?") != std::string_view::npos;
}

// Turns the name into a mask that must match it: each character is kept,
// replaced by '?', replaced by '*', or kept behind a '*', as the next
// selector says.
std::string Generalise(const Characters& name, std::string_view selectors) {
  std::string mask;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned selector =
        selectors.empty() ? 0u : static_cast<unsigned char>(selectors[i % selectors.size()]) & 3u;
    switch (selector) {
      case 0: mask += name[i]; break;
      case 1: mask += '?'; break;
      case 2: mask += '*'; break;
      default: mask += '*'; mask += name[i];
    }
  }
  return mask;
}

void CheckMatch(std::string_view name, std::string_view mask, NameText text) {
  const bool matches = MatchesMask(name, mask, text);
  if (name.size() <= kReferenceLimit && mask.size() <= kReferenceLimit) {
    Require(matches == ReferenceMatches(name, mask, text), "the match agrees with the reference");
  }
  if (!HasWildcard(mask)) {
    Require(matches == (mask == name || mask == std::string(name) + '.'),
            "a mask without wildcards matches only its own text, and that text less a final dot");
  }
  Require(MatchesMask(name, "*", text) && MatchesMask(name, "*.*", text),
          "\"*\" and \"*.*\" match every name");
  Require(MatchesMask(name, name, text), "a name taken as a mask matches itself");
  // Characters are what '?' stands for.
  const bool utf8 = text == NameText::kUtf8 && IsValidUtf8(name);
  const Characters characters = CharactersOf(name, utf8);
  Require(MatchesMask(name, Generalise(characters, mask), text),
          "a mask made from a name by putting wildcards for its characters matches it");
  Require(MatchesMask(name, std::string(characters.size(), '?'), text) &&
              !MatchesMask(name, std::string(characters.size() + 1, '?'), text),
          "a '?' for each character matches a name, one more does not");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzz::Bytes(data + 1, size - 1);
  const std::string_view name = rest.substr(0, data[0]);
  const std::string_view mask = rest.substr(name.size());
  CheckMatch(name, mask, NameText::kBytes);
  CheckMatch(name, mask, NameText::kUtf8);
  if (!IsValidUtf8(name) || !IsValidUtf8(mask) || mask.find('?') == std::string_view::npos) {
    Require(MatchesMask(name, mask, NameText::kUtf8) == MatchesMask(name, mask, NameText::kBytes),
            "only a '?' against valid UTF-8 tells characters from bytes");
  }
  return 0;
}
