#include "platform/Win32pas.h"

#include <cstring>
#include <vector>

#include "win32/Win32.h"

namespace Win32pas {

namespace {

// The first try: any short form within MAX_PATH fits with room to spare;
// a longer one is asked for again with the size the system reports.
constexpr DWORD kShortNameBufferSize = 500;
// The size of OSVERSIONINFOA, five DWORDs and a version text of 128
// characters, by which GetVersionExA tells which record it was handed.
constexpr DWORD kOsVersionInfoSize = 148;

using Conversion = BOOL(WINAPI*)(LPCSTR, LPSTR);

// Both calls may translate in place: the string's own buffer is the
// NUL-terminated input the call needs and the result. The call stops at an
// embedded NUL, and so does the result.
void ConvertInPlace(std::string& text, Conversion convert) {
  convert(text.c_str(), text.data());
  text.resize(std::strlen(text.c_str()));
}

std::string Converted(std::string_view s, Conversion convert) {
  std::string text(s);
  ConvertInPlace(text, convert);
  return text;
}

}  // namespace

std::string AnsiToOem(std::string_view s) { return Converted(s, CharToOemA); }

std::string OemToAnsi(std::string_view s) { return Converted(s, OemToCharA); }

void AnsiToOemInPlace(std::string& text) { ConvertInPlace(text, CharToOemA); }

std::string GetShortName(std::string_view path) {
  std::string input(path);
  std::vector<char> buffer(kShortNameBufferSize, '\0');
  DWORD length = TvxGetShortPathNameA(input.c_str(), buffer.data(), kShortNameBufferSize);
  // A short form that does not fit is asked for once more with the size the
  // system reported, rather than coming back empty.
  if (length >= kShortNameBufferSize) {
    buffer.assign(length, '\0');
    TvxGetShortPathNameA(input.c_str(), buffer.data(), length);
  }
  return std::string(buffer.data());
}

bool IsWindowsNT() {
  OSVERSIONINFOA info{};
  static_assert(sizeof info == kOsVersionInfoSize);
  info.dwOSVersionInfoSize = kOsVersionInfoSize;
  GetVersionExA(&info);
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace Win32pas
