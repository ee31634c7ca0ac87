#include <climits>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "win32/Win32.h"

namespace {

constexpr std::wstring_view kLiteralPrefix = L"\\\\?\\";
constexpr std::wstring_view kLiteralUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr std::wstring_view kUncPrefix = L"\\\\";
constexpr std::string_view kSeparators = "\\/:";
constexpr std::wstring_view kWideSeparators = L"\\/:";

std::wstring Widened(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  const int wideLength = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), wideLength);
  return wide;
}

std::string Narrowed(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int length = static_cast<int>(wide.size());
  const int textLength =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(textLength), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), length, text.data(), textLength, nullptr, nullptr);
  return text;
}

// What a call that writes into (buffer, size) gives: its length when it
// fits, else the size it needs, 0 on failure. Asked again with the size it
// needs until it fits; the empty string on failure.
template <typename Call>
std::wstring WideAnswer(Call call) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.assign(length, L'\0');
  }
}

// Hands a wide answer over as the ANSI calls do: the text and its NUL with
// its length when they fit the buffer, else the size needed, NUL included,
// and nothing written. An empty answer is a failure.
DWORD AnsiAnswer(std::wstring_view wide, LPSTR buffer, DWORD size) {
  const std::string text = Narrowed(wide);
  if (text.empty()) return 0;
  if (text.size() >= size) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

// The form of a full path that the system takes as it stands, past MAX_PATH
// and device names alike: C:\x as \\?\C:\x, \\server\share\x as
// \\?\UNC\server\share\x. A path in that form or the device form stays.
std::wstring LiteralForm(std::wstring_view full) {
  if (full.starts_with(kLiteralPrefix) || full.starts_with(kDevicePrefix)) {
    return std::wstring(full);
  }
  if (full.starts_with(kUncPrefix)) {
    return std::wstring(kLiteralUncPrefix).append(full.substr(kUncPrefix.size()));
  }
  return std::wstring(kLiteralPrefix).append(full);
}

// An answer about LiteralForm(full) in the form of `full` again.
std::wstring InFormOf(std::wstring_view full, std::wstring_view answer) {
  if (full.starts_with(kLiteralPrefix) || full.starts_with(kDevicePrefix)) {
    return std::wstring(answer);
  }
  if (full.starts_with(kUncPrefix) && answer.starts_with(kLiteralUncPrefix)) {
    return std::wstring(kUncPrefix).append(answer.substr(kLiteralUncPrefix.size()));
  }
  if (answer.starts_with(kLiteralPrefix)) answer.remove_prefix(kLiteralPrefix.size());
  return std::wstring(answer);
}

std::wstring FullPath(const std::wstring& path) {
  return WideAnswer([&](LPWSTR buffer, DWORD size) {
    return GetFullPathNameW(path.c_str(), size, buffer, nullptr);
  });
}

// The full path of the entry that a name stands for, its last part as
// written: the system's own making of a full path would turn a device's name
// into the device.
std::wstring FullPathOfEntry(const std::wstring& name) {
  const std::size_t lastPart = name.find_last_of(kWideSeparators) + 1;
  std::wstring path =
      lastPart == 0
          ? WideAnswer([](LPWSTR buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); })
          : FullPath(name.substr(0, lastPart));
  if (path.empty()) return path;
  if (!path.ends_with(L'\\')) path += L'\\';
  return path.append(name, lastPart);
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

bool SameLetters(std::string_view a, std::string_view upper) {
  if (a.size() != upper.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != upper[i]) return false;
  }
  return true;
}

// The digits of COM and LPT ports, the superscripts 1, 2 and 3 among them as
// the Latin code pages hold them. In another code page those bytes are
// letters; a name taken for a device's is read through its full path all
// the same, so taking too many is harmless.
bool IsPortDigit(char c) {
  return (c >= '0' && c <= '9') || c == '\xb9' || c == '\xb2' || c == '\xb3';
}

// The system compares the last part of a name with the devices' names up to
// its first dot, without the blanks before that: aux.txt, Con and "nul .c"
// are devices.
bool NamesDevice(std::string_view name) {
  std::string_view stem = name.substr(name.find_last_of(kSeparators) + 1);
  stem = stem.substr(0, stem.find('.'));
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (SameLetters(stem, device)) return true;
  }
  if (stem.size() != 4 || !IsPortDigit(stem[3])) return false;
  return SameLetters(stem.substr(0, 3), "COM") || SameLetters(stem.substr(0, 3), "LPT");
}

}  // namespace

BOOL WINAPI TvxNameNeedsAlias(LPCSTR name, LPCSTR alias) {
  if (name == nullptr || alias == nullptr || alias[0] == '\0') return FALSE;
  const std::wstring wideAlias = Widened(alias);
  const std::wstring longName = WideAnswer(
      [&](LPWSTR buffer, DWORD size) { return GetLongPathNameW(wideAlias.c_str(), buffer, size); });
  return !longName.empty() && longName != Widened(name) ? TRUE : FALSE;
}

DWORD WINAPI TvxGetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size) {
  if (longPath == nullptr || std::strlen(longPath) < MAX_PATH) {
    return GetShortPathNameA(longPath, shortPath, size);
  }
  const std::wstring full = FullPath(Widened(longPath));
  if (full.empty()) return 0;
  const std::wstring literal = LiteralForm(full);
  const std::wstring shortForm = WideAnswer([&](LPWSTR buffer, DWORD length) {
    return GetShortPathNameW(literal.c_str(), buffer, length);
  });
  return AnsiAnswer(InFormOf(full, shortForm), shortPath, size);
}

BOOL WINAPI TvxGetFileSecurityA(LPCSTR fileName, SECURITY_INFORMATION requested,
                                PSECURITY_DESCRIPTOR descriptor, DWORD length,
                                LPDWORD lengthNeeded) {
  if (fileName == nullptr || !NamesDevice(fileName)) {
    return GetFileSecurityA(fileName, requested, descriptor, length, lengthNeeded);
  }
  const std::wstring path = LiteralForm(FullPathOfEntry(Widened(fileName)));
  return GetFileSecurityW(path.c_str(), requested, descriptor, length, lengthNeeded);
}
