#include "platform/StrFuncs.h"

#include "win32/Win32.h"

namespace StrFuncs {

namespace {
std::string_view BeforeNul(std::string_view s) { return s.substr(0, s.find('\0')); }

// A delimiter byte at the end that is the second byte of a double-byte
// character is none: a directory named so would otherwise be joined to what
// follows without one, and a walk through it would never end.
bool EndsInDelimiter(std::string_view s) {
  if (s.back() != Win32::kPathDelimiter) return false;
  // Only from the start can the characters be told apart.
  std::size_t at = 0;
  while (at + 1 < s.size()) at += Win32::IsLeadByte(s[at]) ? 2 : 1;
  return at + 1 == s.size();
}

}  // namespace

std::string ClipAtNul(std::string_view s) { return std::string(BeforeNul(s)); }

void AppendBackslash(std::string& s) {
  const std::string_view cut = BeforeNul(s);
  if (!cut.empty() && !EndsInDelimiter(cut)) s += Win32::kPathDelimiter;
}

std::string AddBackslash(std::string_view s) {
  std::string result;
  result.reserve(s.size() + 1);
  result.assign(s);
  AppendBackslash(result);
  return result;
}

}  // namespace StrFuncs
