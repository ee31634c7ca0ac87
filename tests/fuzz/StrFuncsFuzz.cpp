// The path-joining helpers on any bytes, NULs included.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/StrFuncs.h"
#include "tests/fuzz/Property.h"
#include "win32/Win32.h"

namespace {

using fuzz::Require;

constexpr char kDelimiter = Win32::kPathDelimiter;

// The cut form is a prefix free of NULs that ends where the input ends or
// at a NUL.
void RequireCutForm(std::string_view s, const std::string& cut) {
  Require(cut.find('\0') == std::string::npos, "ClipAtNul leaves no NUL");
  Require(s.starts_with(cut), "ClipAtNul gives a prefix of its input");
  // The size test comes first, so s is never indexed at its own length. For "a", NUL, "b" the cut
  // form is "a", and s[1] is the NUL.
  Require(cut.size() == s.size() || s[cut.size()] == '\0',
          "ClipAtNul stops only at the first NUL or the end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s = fuzz::Bytes(data, size);
  const std::string cut = StrFuncs::ClipAtNul(s);
  RequireCutForm(s, cut);

  const std::string joined = StrFuncs::AddBackslash(s);
  // Decided on the cut form, not on s: "a", NUL, "b" wants a delimiter, which then lands after the
  // "b". An empty cut form wants none.
  const bool wantsDelimiter = !cut.empty() && cut.back() != kDelimiter;
  Require(joined.starts_with(s), "AddBackslash keeps the whole input in front");
  Require(joined.size() == s.size() + (wantsDelimiter ? 1 : 0),
          "AddBackslash adds one character exactly when the cut form lacks a final delimiter");
  Require(!wantsDelimiter || joined.back() == kDelimiter,
          "what AddBackslash adds is the delimiter");
  // Left out for input with a NUL: a delimiter added behind the NUL stays outside the cut form, so
  // "a" followed by NUL would still want one.
  if (cut.size() == s.size()) {
    Require(StrFuncs::AddBackslash(joined) == joined, "a second AddBackslash adds nothing");
  }
  return 0;
}
