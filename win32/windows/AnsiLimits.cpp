#include <climits>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>

#include "win32/Win32.h"

namespace {

using namespace std::string_view_literals;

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

// The text with '?' for each surrogate that is not one of a pair, which no
// conversion carries.
std::wstring WithoutUnpairedSurrogates(std::wstring_view wide) {
  std::wstring text(wide);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1])) {
      ++i;
    } else if (IS_HIGH_SURROGATE(text[i]) || IS_LOW_SURROGATE(text[i])) {
      text[i] = L'?';
    }
  }
  return text;
}

// Converts `wide` (not empty) into `text` of `size` bytes, no NUL added;
// size 0 asks for the size needed. A character that the code page cannot
// carry becomes '?', never a best-fit letter, and clears `exact`. The bytes
// written or needed; 0 when they do not fit.
int ToAnsi(std::wstring_view wide, char* text, int size, bool& exact) {
  const int length = static_cast<int>(wide.size());
  // A UTF-8 code page takes neither the flag nor a default character; it
  // carries every character but an unpaired surrogate, which it would give
  // as U+FFFD, a character that another name may hold.
  static const bool utf8 = GetACP() == CP_UTF8;
  if (utf8) {
    const std::wstring carried = WithoutUnpairedSurrogates(wide);
    exact = carried == wide;
    return WideCharToMultiByte(CP_ACP, 0, carried.data(), length, text, size, nullptr, nullptr);
  }
  BOOL usedDefault = FALSE;
  const int written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, text,
                                          size, "?", &usedDefault);
  exact = usedDefault == FALSE;
  return written;
}

// `wide` and a NUL in `text` of `size` bytes; false when they do not fit.
bool IntoAnsi(std::wstring_view wide, char* text, std::size_t size, bool& exact) {
  exact = true;
  int written = 0;
  if (!wide.empty()) {
    written = ToAnsi(wide, text, static_cast<int>(size - 1), exact);
    if (written == 0) return false;
  }
  text[written] = '\0';
  return true;
}

// A name that does not fit, cut at a character so that it does, with a '?'
// at the cut: it names no entry, and so leads nowhere.
void CutIntoAnsi(std::wstring_view wide, char* text, std::size_t size) {
  bool exact = false;
  while (!IntoAnsi(wide, text, size - 1, exact)) wide.remove_suffix(1);
  const std::size_t end = std::strlen(text);
  text[end] = '?';
  text[end + 1] = '\0';
}

// The text in the ANSI code page, with '?' for what it cannot carry.
std::string Narrowed(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  bool exact = false;
  std::string text(static_cast<std::size_t>(ToAnsi(wide, nullptr, 0, exact)), '\0');
  ToAnsi(wide, text.data(), static_cast<int>(text.size()), exact);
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

template <typename Char>
Char AsciiUpper(Char c) {
  return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 0x20) : c;
}

template <typename Char>
bool SameLetters(std::basic_string_view<Char> a, std::basic_string_view<Char> upper) {
  if (a.size() != upper.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != upper[i]) return false;
  }
  return true;
}

// The digits of COM and LPT ports, the superscripts 1, 2 and 3 among them.
bool IsPortDigit(wchar_t c) {
  return (c >= L'0' && c <= L'9') || c == L'\u00b9' || c == L'\u00b2' || c == L'\u00b3';
}

bool IsDeviceStem(std::wstring_view stem) {
  for (std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
    if (SameLetters(stem, device)) return true;
  }
  if (stem.size() != 4 || !IsPortDigit(stem[3])) return false;
  return SameLetters(stem.substr(0, 3), L"COM"sv) || SameLetters(stem.substr(0, 3), L"LPT"sv);
}

// The system compares the last part of a name with the devices' names up to
// its first dot, without the blanks before that: aux.txt, Con and "nul .c"
// are devices. Every device's name begins with one of a few ASCII words,
// which the bytes show in any code page; only such a name is widened to be
// told apart. A trailing byte taken for a separator cuts the last part
// short and may take a name for a device's that is none, which is harmless:
// its entry is then read through its full path all the same.
bool NamesDevice(std::string_view name) {
  std::string_view stem = name.substr(name.find_last_of(kSeparators) + 1);
  stem = stem.substr(0, stem.find('.'));
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  if (stem.size() < 3) return false;
  const std::string_view word = stem.substr(0, 3);
  for (std::string_view start : {"CON", "PRN", "AUX", "NUL", "COM", "LPT"}) {
    if (SameLetters(word, start)) return IsDeviceStem(Widened(stem));
  }
  return false;
}

// The short form of a path, past MAX_PATH through its \\?\ form.
std::wstring ShortPath(const std::wstring& path) {
  if (path.size() < MAX_PATH) {
    return WideAnswer(
        [&](LPWSTR buffer, DWORD size) { return GetShortPathNameW(path.c_str(), buffer, size); });
  }
  const std::wstring full = FullPath(path);
  if (full.empty()) return full;
  const std::wstring literal = LiteralForm(full);
  const std::wstring shortForm = WideAnswer(
      [&](LPWSTR buffer, DWORD size) { return GetShortPathNameW(literal.c_str(), buffer, size); });
  return shortForm.empty() ? shortForm : InFormOf(full, shortForm);
}

// The short form of a name whose last part is a device's: its directory
// part's short form, and the last part's own, asked for through the entry's
// full path in its \\?\ form.
std::wstring ShortPathOfDeviceName(const std::wstring& name) {
  const std::wstring full = FullPathOfEntry(name);
  if (full.empty()) return full;
  const std::wstring literal = LiteralForm(full);
  const std::wstring shortForm = WideAnswer(
      [&](LPWSTR buffer, DWORD size) { return GetShortPathNameW(literal.c_str(), buffer, size); });
  if (shortForm.empty()) return shortForm;
  const std::wstring_view lastPart =
      std::wstring_view(shortForm).substr(shortForm.find_last_of(L'\\') + 1);
  const std::size_t directoryEnd = name.find_last_of(kWideSeparators) + 1;
  if (directoryEnd == 0) return std::wstring(lastPart);
  std::wstring directory = ShortPath(name.substr(0, directoryEnd));
  return directory.empty() ? directory : directory.append(lastPart);
}

// Whether the ANSI calls would take the name for another: a device's, or
// one whose last part ends in a dot or a blank, which the system drops
// (dird. would be read as dird, and found missing).
bool NeedsLiteralForm(std::string_view name) {
  return NamesDevice(name) || name.ends_with('.') || name.ends_with(' ');
}

// The last entry found whose name the code page cannot carry and that has
// no alias: its name as handed up, with '?' for what the code page lacks,
// which names nothing, and as the system gave it. The owner lookup that
// follows the entry's delivery reads it by the latter (TvxGetFileSecurityA).
struct UncarriedName {
  std::string handedUp;
  std::wstring name;
};
UncarriedName lastUncarried;

void NoteUncarried(const char* handedUp, std::wstring_view name) noexcept {
  try {
    lastUncarried.handedUp = handedUp;
    lastUncarried.name = name;
  } catch (const std::bad_alloc&) {
    lastUncarried.handedUp.clear();
  }
}

// The wide path of `fileName` when its last part is the last entry found
// that has no name in the code page: its directory part and the entry's
// own name; empty otherwise.
std::wstring UncarriedPath(std::string_view fileName) {
  if (lastUncarried.handedUp.empty()) return {};
  const std::size_t lastPart = fileName.find_last_of(kSeparators) + 1;
  if (fileName.substr(lastPart) != lastUncarried.handedUp) return {};
  return Widened(fileName.substr(0, lastPart)) + lastUncarried.name;
}

}  // namespace

void WINAPI TvxFoundEntryA(const WIN32_FIND_DATAW* found, LPWIN32_FIND_DATAA entry) {
  entry->dwFileAttributes = found->dwFileAttributes;
  entry->ftCreationTime = found->ftCreationTime;
  entry->ftLastAccessTime = found->ftLastAccessTime;
  entry->ftLastWriteTime = found->ftLastWriteTime;
  entry->nFileSizeHigh = found->nFileSizeHigh;
  entry->nFileSizeLow = found->nFileSizeLow;
  entry->dwReserved0 = found->dwReserved0;
  entry->dwReserved1 = found->dwReserved1;
  bool exact = false;
  if (!IntoAnsi(found->cAlternateFileName, entry->cAlternateFileName,
                sizeof entry->cAlternateFileName, exact) ||
      !exact) {
    entry->cAlternateFileName[0] = '\0';
  }
  const std::wstring_view name = found->cFileName;
  const bool fits = IntoAnsi(name, entry->cFileName, sizeof entry->cFileName, exact);
  lastUncarried.handedUp.clear();
  if (fits && exact) return;
  if (entry->cAlternateFileName[0] != '\0') {
    std::memcpy(entry->cFileName, entry->cAlternateFileName, sizeof entry->cAlternateFileName);
    return;
  }
  if (!fits) CutIntoAnsi(name, entry->cFileName, sizeof entry->cFileName);
  NoteUncarried(entry->cFileName, name);
}

HANDLE WINAPI TvxFindFirstFileA(LPCSTR mask, LPWIN32_FIND_DATAA entry) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(Widened(mask != nullptr ? mask : "").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) TvxFoundEntryA(&found, entry);
  return search;
}

BOOL WINAPI TvxFindNextFileA(HANDLE search, LPWIN32_FIND_DATAA entry) {
  WIN32_FIND_DATAW found;
  if (!FindNextFileW(search, &found)) return FALSE;
  TvxFoundEntryA(&found, entry);
  return TRUE;
}

DWORD WINAPI TvxGetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size) {
  if (longPath == nullptr) return GetShortPathNameA(longPath, shortPath, size);
  const std::string_view path = longPath;
  if (NamesDevice(path)) return AnsiAnswer(ShortPathOfDeviceName(Widened(path)), shortPath, size);
  if (path.size() < MAX_PATH) return GetShortPathNameA(longPath, shortPath, size);
  return AnsiAnswer(ShortPath(Widened(path)), shortPath, size);
}

BOOL WINAPI TvxGetFileSecurityA(LPCSTR fileName, SECURITY_INFORMATION requested,
                                PSECURITY_DESCRIPTOR descriptor, DWORD length,
                                LPDWORD lengthNeeded) {
  if (fileName == nullptr) {
    return GetFileSecurityA(fileName, requested, descriptor, length, lengthNeeded);
  }
  std::wstring name;
  try {
    name = UncarriedPath(fileName);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (name.empty() && !NeedsLiteralForm(fileName)) {
    return GetFileSecurityA(fileName, requested, descriptor, length, lengthNeeded);
  }
  if (name.empty()) name = Widened(fileName);
  const std::wstring path = LiteralForm(FullPathOfEntry(name));
  return GetFileSecurityW(path.c_str(), requested, descriptor, length, lengthNeeded);
}
