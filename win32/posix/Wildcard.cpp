// Wildcard matching of file names.

#include "win32/posix/Wildcard.h"

#include <cstddef>

namespace Posix {
namespace {

// The number of bytes of the UTF-8 character that `lead` begins; 0 for a
// byte that begins none (a continuation byte, or a lead byte that only an
// overlong form or a code point past U+10FFFF would have).
std::size_t Utf8Length(unsigned char lead) noexcept {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 0;
}

bool IsContinuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// The second byte's range rules out the overlong three- and four-byte forms,
// the surrogates and the code points past U+10FFFF.
bool SecondByteFits(unsigned char lead, unsigned char second) noexcept {
  switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return IsContinuation(second);
  }
}

bool IsAscii(std::string_view text) noexcept {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// How far one character reaches from a position in the name.
struct ByteWidth {
  std::size_t operator()(char) const noexcept { return 1; }
};
struct Utf8Width {
  std::size_t operator()(char lead) const noexcept {
    return Utf8Length(static_cast<unsigned char>(lead));
  }
};

// '*' and '?' matching alone, with characters as wide as `width` says: a
// name position is always where a character begins, since '?' and the
// return to the latest '*' step by whole characters and a literal run of a
// valid mask covers whole characters of a valid name. Only the latest '*'
// is ever returned to: what an earlier '*' would absorb, the latest can
// absorb as well, so trying each earlier split again cannot succeed where
// this fails. That bounds the work by name.size() * mask.size().
template <typename Width>
bool MatchesWildcards(std::string_view name, std::string_view mask, Width width) noexcept {
  constexpr std::size_t kNoStar = std::string_view::npos;
  std::size_t n = 0;
  std::size_t m = 0;
  std::size_t star = kNoStar;  // position in the mask of the latest '*'
  std::size_t resume = 0;      // name position that '*' has absorbed up to
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (m < mask.size() && mask[m] == '?') {
      ++m;
      n += width(name[n]);
    } else if (m < mask.size() && mask[m] == name[n]) {
      ++m;
      ++n;
    } else if (star != kNoStar) {
      m = star + 1;
      resume += width(name[resume]);
      n = resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

template <typename Width>
bool MatchesWithHabits(std::string_view name, std::string_view mask, Width width) noexcept {
  if (MatchesWildcards(name, mask, width)) return true;
  if (mask.ends_with(".*")) return MatchesWildcards(name, mask.substr(0, mask.size() - 2), width);
  if (mask.ends_with('.')) return MatchesWildcards(name, mask.substr(0, mask.size() - 1), width);
  return false;
}

// Only a '?' can tell characters from bytes, and only in a name that holds
// more than ASCII: a literal run of a valid mask matches a valid name only
// from where a character begins to where one ends, so '*' absorbs whole
// characters either way.
bool MatchesByCharacter(std::string_view name, std::string_view mask, NameText text) noexcept {
  return text == NameText::kUtf8 && mask.find('?') != std::string_view::npos && !IsAscii(name) &&
         IsValidUtf8(name) && IsValidUtf8(mask);
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask, NameText text) noexcept {
  if (MatchesByCharacter(name, mask, text)) return MatchesWithHabits(name, mask, Utf8Width());
  return MatchesWithHabits(name, mask, ByteWidth());
}

// A plain loop: find_first_of("*?") would search the two wildcards once for
// every byte of the text.
bool HasWildcard(std::string_view text) noexcept {
  for (const char c : text) {
    if (c == '*' || c == '?') return true;
  }
  return false;
}

bool IsValidUtf8(std::string_view text) noexcept {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = Utf8Length(lead);
    if (length == 0 || text.size() - at < length) return false;
    if (length > 1 && !SecondByteFits(lead, static_cast<unsigned char>(text[at + 1]))) {
      return false;
    }
    for (std::size_t k = 2; k < length; ++k) {
      if (!IsContinuation(static_cast<unsigned char>(text[at + k]))) return false;
    }
    at += length;
  }
  return true;
}

}  // namespace Posix
