// Character conversions and the system version.
//
// The ANSI and OEM code pages are one and the same here: bytes pass through
// the OEM conversions unchanged.

#include <sys/utsname.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "win32/posix/Windows.h"

namespace {

// Bytes from 0x80 are characters of their own only in a single-byte locale;
// in a multibyte one they are pieces of characters and must stay as they are.
char Lowered(unsigned char byte, bool singleByteLocale) {
  if (byte >= 'A' && byte <= 'Z') return static_cast<char>(byte - 'A' + 'a');
  if (byte >= 0x80 && singleByteLocale) return static_cast<char>(std::tolower(byte));
  return static_cast<char>(byte);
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
  const bool singleByteLocale = MB_CUR_MAX == 1;
  for (DWORD i = 0; i < length; ++i) {
    text[i] = Lowered(static_cast<unsigned char>(text[i]), singleByteLocale);
  }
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
