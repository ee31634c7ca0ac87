/*
 * Lowers a copy in place, leaving the caller's text unchanged; empty text skips the system call.
 */
#include "rtl/Strings.h"

#include "win32/Win32.h"

namespace rtl {

std::string LowerCase(std::string_view text) {
  std::string lowered(text);
  if (!lowered.empty()) CharLowerBuffA(lowered.data(), static_cast<DWORD>(lowered.size()));
  return lowered;
}

}  // namespace rtl
