// The owner filter against the decision rule written out plainly: on the
// list that the input gives, and on specifications that miss the account by
// the case bit of one byte, where only the letters a to z may fold.
//
// The input, cut at every LF: the account name, then the user
// specifications in list order (none when the input holds no LF). Its last
// byte also picks the byte of the account that the near misses change.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/tarvex.h"
#include "rtl/Strings.h"
#include "tests/fuzz/Property.h"

namespace {

using fuzz::Require;

// Of a negated specification, its characters 2 to 255 name the account.
constexpr std::size_t kAccountPartLength = 254;

std::vector<std::string_view> CutAtLF(std::string_view input) {
  std::vector<std::string_view> pieces;
  for (std::size_t lf; (lf = input.find('\n')) != std::string_view::npos;) {
    pieces.push_back(input.substr(0, lf));
    input.remove_prefix(lf + 1);
  }
  pieces.push_back(input);
  return pieces;
}

bool IsLowerAscii(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpperAscii(char c) { return c >= 'A' && c <= 'Z'; }

// Equal when, byte by byte, the two are the same or are one ASCII letter in
// its two cases.
bool SameName(std::string_view spec, std::string_view name) {
  if (spec.size() != name.size()) return false;
  for (std::size_t i = 0; i < spec.size(); ++i) {
    const char a = spec[i];
    const char b = name[i];
    const bool caseMates = (IsLowerAscii(a) && b == a - 0x20) || (IsLowerAscii(b) && a == b - 0x20);
    if (a != b && !caseMates) return false;
  }
  return true;
}

// Walks the specifications from the first: the whole of one naming the owner
// lists the entry, the account part of a negated one (its characters 2 to
// 255) naming the owner hides it; past the last, the last one's negation
// decides.
bool ReferenceDecision(std::string_view account, const std::vector<std::string>& specs) {
  bool negated = false;
  for (const std::string& spec : specs) {
    if (SameName(spec, account)) return true;
    negated = spec.starts_with('~');
    if (negated && SameName(spec.substr(1, kAccountPartLength), account)) return false;
  }
  return negated;
}

std::string SwapAsciiCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (IsLowerAscii(c) || IsUpperAscii(c)) c = static_cast<char>(c ^ 0x20);
  }
  return out;
}

rtl::TStringList ListOf(const std::vector<std::string>& specs) {
  rtl::TStringList users;
  for (const std::string& spec : specs) users.Add(spec);
  return users;
}

void RequireAsReference(std::string_view account, const std::vector<std::string>& specs) {
  Require(tarvex::OwnerMatches(account, ListOf(specs)) == ReferenceDecision(account, specs),
          "the filter follows the decision rule");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> pieces = CutAtLF(fuzz::Bytes(data, size));
  const std::string_view account = pieces.front();
  const std::vector<std::string> specs(pieces.begin() + 1, pieces.end());
  RequireAsReference(account, specs);

  const rtl::TStringList users = ListOf(specs);
  Require(
      tarvex::OwnerMatches(SwapAsciiCase(account), users) == tarvex::OwnerMatches(account, users),
      "the case of the account's letters a to z makes no difference");

  if (!account.empty()) {
    std::string nearMiss(account);
    nearMiss[data[size - 1] % nearMiss.size()] ^= 0x20;
    RequireAsReference(account, {nearMiss});
    RequireAsReference(account, {'~' + nearMiss});
  }
  return 0;
}
