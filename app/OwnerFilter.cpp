#include "app/tarvex.h"

namespace tarvex {

namespace {

constexpr std::size_t kNegatedAccountLength = 254;

char FoldAsciiLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

// Only "a" to "z" fold: letters from 0x80 up compare as they are.
bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiLetter(a[i]) != FoldAsciiLetter(b[i])) return false;
  }
  return true;
}

bool IsNegated(std::string_view spec) { return !spec.empty() && spec.front() == '~'; }

}  // namespace

bool OwnerMatches(std::string_view account, const rtl::TStringList& users) {
  if (users.Count() == 0) return false;
  // The account is compared as the lookup returned it, in the ANSI code page
  // like the specifications: a round trip through the OEM code page would
  // lose most accented letters (ü became n), and such an account could never
  // be named.
  bool negated = false;
  for (std::size_t i = 0; i < users.Count(); ++i) {
    std::string_view spec = users[i];
    if (NamesEqual(spec, account)) return true;
    negated = IsNegated(spec);
    if (negated && NamesEqual(spec.substr(1, kNegatedAccountLength), account)) return false;
  }
  return negated;
}

}  // namespace tarvex
