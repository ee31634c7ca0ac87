#include "app/tarvex.h"
#include "platform/Win32pas.h"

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
  // Every conversion of the same name gives the same text: once per call does.
  std::string oemAccount = Win32pas::AnsiToOem(account);
  bool negated = false;
  for (std::size_t i = 0; i < users.Count(); ++i) {
    std::string_view spec = users[i];
    if (NamesEqual(spec, oemAccount)) return true;
    negated = IsNegated(spec);
    if (negated && NamesEqual(spec.substr(1, kNegatedAccountLength), oemAccount)) return false;
  }
  return negated;
}

}  // namespace tarvex
