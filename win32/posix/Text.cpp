// Character conversions and the system version.
//
// The ANSI and OEM code pages are one and the same here: bytes pass through
// the OEM conversions unchanged.

#include <sys/utsname.h>

#include <charconv>
#include <cstring>
#include <string_view>

#include "win32/posix/Windows.h"

namespace {

// Only A to Z: the program never sets a locale, and a byte from 0x80 may be
// a piece of a multibyte character that must stay as it is.
char Lowered(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

BOOL CopyThroughNul(LPCSTR source, LPSTR destination) {
  if (source == nullptr || destination == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Converting in place is allowed, and then there is nothing to move.
  if (source != destination) std::memmove(destination, source, std::strlen(source) + 1);
  return TRUE;
}

// Reads the next decimal number of a release string such as "6.1.0-13-amd64"
// and steps past the '.' after it; 0 once the numbers run out.
DWORD NextVersionNumber(std::string_view& release) {
  DWORD number = 0;
  if (release.empty()) return 0;
  const auto [end, error] =
      std::from_chars(release.data(), release.data() + release.size(), number);
  if (error != std::errc()) {
    release = {};
    return 0;
  }
  release.remove_prefix(static_cast<std::size_t>(end - release.data()));
  if (release.starts_with('.')) {
    release.remove_prefix(1);
  } else {
    release = {};
  }
  return number;
}

}  // namespace

DWORD WINAPI CharLowerBuffA(LPSTR text, DWORD length) {
  if (text == nullptr) return 0;
  for (DWORD i = 0; i < length; ++i) text[i] = Lowered(text[i]);
  return length;
}

// The code pages here are single-byte: every byte is a character of its own.
BOOL WINAPI IsDBCSLeadByte(BYTE) { return FALSE; }

BOOL WINAPI CharToOemA(LPCSTR source, LPSTR destination) {
  return CopyThroughNul(source, destination);
}

BOOL WINAPI OemToCharA(LPCSTR source, LPSTR destination) {
  return CopyThroughNul(source, destination);
}

// Every POSIX system counts as NT: its files have owners. The version is
// the kernel's release, major.minor.build, with zeros where it says less.
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  utsname system;
  std::string_view release;
  if (uname(&system) == 0) release = system.release;
  info->dwMajorVersion = NextVersionNumber(release);
  info->dwMinorVersion = NextVersionNumber(release);
  info->dwBuildNumber = NextVersionNumber(release);
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return TRUE;
}
