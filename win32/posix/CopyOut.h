// Handing text out into a caller's buffer, as the Windows calls that fill
// one do.
#pragma once

#include <cstring>
#include <limits>
#include <string_view>

#include "win32/posix/Windows.h"

namespace Posix {

/// The longest text whose length and NUL a DWORD can count.
inline constexpr std::size_t kLongestText = std::numeric_limits<DWORD>::max() - 1;

/// Copies `text` and its NUL into `buffer` when they fit in `size` bytes and
/// returns its length; otherwise writes nothing and returns the size needed.
/// `text` may lie inside `buffer`.
inline DWORD CopyOrMeasure(std::string_view text, LPSTR buffer, DWORD size) {
  if (text.size() >= size) return static_cast<DWORD>(text.size() + 1);
  // Every caller refuses a null buffer that the text would fit; the analyzer
  // loses that across the DWORD and size_t comparisons.
  // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker)
  std::memmove(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return static_cast<DWORD>(text.size());
}

}  // namespace Posix
