#include "win32/posix/Locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

namespace {

// A locale that the environment names but the system does not have is
// none: setlocale would leave "C" in place, and so is "C" taken here.
bool ReadLocaleIsUtf8() noexcept {
  const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return false;
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
  freelocale(user);
  return utf8;
}

}  // namespace

// A mask's '?' then matches a character of a name in that encoding, as the
// shell's own '?' does.
Posix::NameText Posix::LocaleNameText() noexcept {
  static const NameText text = ReadLocaleIsUtf8() ? NameText::kUtf8 : NameText::kBytes;
  return text;
}
