// File-mask matching, against a table-filling reference on short inputs and
// against masks whose answer is known from how they are made.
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
using Posix::MatchesMask;

// Beyond this the reference's table costs more than it finds.
constexpr std::size_t kReferenceLimit = 64;

// '*' and '?' alone. fits[i][j]: the name from i on matches the mask from j on.
bool ReferenceWildcards(std::string_view name, std::string_view mask) {
  const std::size_t n = name.size();
  const std::size_t m = mask.size();
  std::vector<std::vector<bool>> fits(n + 1, std::vector<bool>(m + 1, false));
  fits[n][m] = true;
  for (std::size_t i = n + 1; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      if (mask[j] == '*') {
        fits[i][j] = fits[i][j + 1] || (i < n && fits[i + 1][j]);
      } else {
        fits[i][j] = i < n && (mask[j] == '?' || mask[j] == name[i]) && fits[i + 1][j + 1];
      }
    }
  }
  return fits[0][0];
}

// The Windows habits seen another way: a mask that ends in "." or ".*" takes
// a name as if it ended in a dot, so "a.*" and "a." both match "a".
bool ReferenceMatches(std::string_view name, std::string_view mask) {
  if (ReferenceWildcards(name, mask)) return true;
  const bool dotEnded = mask.ends_with('.') || mask.ends_with(".*");
  return dotEnded && ReferenceWildcards(std::string(name) + '.', mask);
}

bool HasWildcard(std::string_view mask) {
  return mask.find_first_of("*?") != std::string_view::npos;
}

// Turns the name into a mask that must match it: each byte is kept, replaced
// by '?', replaced by '*', or kept behind a '*', as the next selector says.
std::string Generalise(std::string_view name, std::string_view selectors) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzz::Bytes(data + 1, size - 1);
  const std::string_view name = rest.substr(0, data[0]);
  const std::string_view mask = rest.substr(name.size());
  const bool matches = MatchesMask(name, mask);

  if (name.size() <= kReferenceLimit && mask.size() <= kReferenceLimit) {
    Require(matches == ReferenceMatches(name, mask), "the match agrees with the reference");
  }
  if (!HasWildcard(mask)) {
    Require(matches == (mask == name || mask == std::string(name) + '.'),
            "a mask without wildcards matches only its own text, and that text less a final dot");
  }
  Require(MatchesMask(name, "*") && MatchesMask(name, "*.*"), "\"*\" and \"*.*\" match every name");
  Require(MatchesMask(name, name), "a name taken as a mask matches itself");
  Require(MatchesMask(name, Generalise(name, mask)),
          "a mask made from a name by putting wildcards for its bytes matches it");
  return 0;
}
