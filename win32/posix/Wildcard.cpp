// Wildcard matching of file names.

#include "win32/posix/Wildcard.h"

#include <cstddef>

namespace Posix {
namespace {

// '*' and '?' matching alone. Only the latest '*' is ever returned to: what
// an earlier '*' would absorb, the latest can absorb as well, so trying each
// earlier split again cannot succeed where this fails. That bounds the work
// by name.size() * mask.size().
bool MatchesWildcards(std::string_view name, std::string_view mask) noexcept {
  constexpr std::size_t kNoStar = std::string_view::npos;
  std::size_t n = 0;
  std::size_t m = 0;
  std::size_t star = kNoStar;  // position in the mask of the latest '*'
  std::size_t resume = 0;      // name position that '*' has absorbed up to
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
      ++m;
      ++n;
    } else if (star != kNoStar) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) noexcept {
  if (MatchesWildcards(name, mask)) return true;
  if (mask.ends_with(".*")) return MatchesWildcards(name, mask.substr(0, mask.size() - 2));
  if (mask.ends_with('.')) return MatchesWildcards(name, mask.substr(0, mask.size() - 1));
  return false;
}

// A plain loop: find_first_of("*?") would search the two wildcards once for
// every byte of the text.
bool HasWildcard(std::string_view text) noexcept {
  for (const char c : text) {
    if (c == '*' || c == '?') return true;
  }
  return false;
}

}  // namespace Posix
