#include "platform/StrFuncs.h"

#include "win32/Win32.h"

namespace StrFuncs {

std::string ClipAtNul(std::string_view s) { return std::string(s.substr(0, s.find('\0'))); }

std::string AddBackslash(std::string_view s) {
  std::string cut = ClipAtNul(s);
  std::string result(s);
  if (!cut.empty() && cut.back() != platform::kPathDelimiter) result += platform::kPathDelimiter;
  return result;
}

}  // namespace StrFuncs
