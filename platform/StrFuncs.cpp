#include "platform/StrFuncs.h"

#include "win32/Win32.h"

namespace StrFuncs {

namespace {
std::string_view BeforeNul(std::string_view s) { return s.substr(0, s.find('\0')); }
}  // namespace

std::string ClipAtNul(std::string_view s) { return std::string(BeforeNul(s)); }

void AppendBackslash(std::string& s) {
  const std::string_view cut = BeforeNul(s);
  if (!cut.empty() && cut.back() != platform::kPathDelimiter) s += platform::kPathDelimiter;
}

std::string AddBackslash(std::string_view s) {
  std::string result;
  result.reserve(s.size() + 1);
  result.assign(s);
  AppendBackslash(result);
  return result;
}

}  // namespace StrFuncs
