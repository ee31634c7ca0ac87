#include "win32/posix/Locale.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "win32/posix/Windows.h"

namespace {

// The locale that the environment names for character types, or "C" where
// it names none that the system has; kept for the run.
locale_t UserCharacterSet() noexcept {
  static const locale_t user = [] {
    const locale_t named = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    return named != static_cast<locale_t>(nullptr)
               ? named
               : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return user;
}

bool IsPrintableAscii(char c) noexcept { return c >= 0x20 && c < 0x7F; }

// Takes `characterSet` as this thread's locale while it lives, for the
// calls that know no other (mbrtowc); the process's own stays as it is.
class ThreadLocale {
 public:
  explicit ThreadLocale(locale_t characterSet) noexcept : was_(uselocale(characterSet)) {}
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;
  ~ThreadLocale() { uselocale(was_); }

 private:
  locale_t was_;
};

}  // namespace

// Read from the same locale that a terminal's names are shown in. Where it
// is UTF-8, a mask's '?' matches a character of a name in that encoding, as
// the shell's own '?' does.
Posix::NameText Posix::LocaleNameText() noexcept {
  static const NameText text = [] {
    const locale_t user = UserCharacterSet();
    const bool utf8 = user != static_cast<locale_t>(nullptr) &&
                      std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
    return utf8 ? NameText::kUtf8 : NameText::kBytes;
  }();
  return text;
}

std::size_t Posix::PrintableIn(locale_t characterSet, std::string_view text, char* shown) noexcept {
  char* const start = shown;
  if (std::all_of(text.begin(), text.end(), IsPrintableAscii)) {
    std::memcpy(shown, text.data(), text.size());
    return text.size();
  }
  ThreadLocale taken(characterSet);
  std::mbstate_t state{};
  while (!text.empty()) {
    wchar_t character = 0;
    const std::size_t length = std::mbrtowc(&character, text.data(), text.size(), &state);
    // (size_t)-1: no character starts here; -2: the text ends inside one; 0:
    // a NUL, which no name holds.
    if (length == 0 || length > text.size()) {
      *shown++ = '?';
      text.remove_prefix(1);
      state = std::mbstate_t{};
      continue;
    }
    if (std::iswprint(static_cast<std::wint_t>(character)) != 0) {
      shown = std::copy_n(text.data(), length, shown);
    } else {
      *shown++ = '?';
    }
    text.remove_prefix(length);
  }
  return static_cast<std::size_t>(shown - start);
}

DWORD WINAPI TvxPrintableOnTerminal(LPCSTR text, DWORD size, LPSTR shown) {
  return static_cast<DWORD>(Posix::PrintableIn(UserCharacterSet(), {text, size}, shown));
}
