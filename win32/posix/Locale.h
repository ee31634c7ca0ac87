// The user's locale, as far as the layer reads it.
#pragma once

#include <locale.h>

#include <cstddef>
#include <string_view>

#include "win32/posix/Wildcard.h"

namespace Posix {

/// How names are read for matching: as UTF-8 where the character set of the
/// locale that the environment names for character types (LC_ALL,
/// LC_CTYPE, LANG, read as setlocale(LC_CTYPE, "") reads them) is UTF-8,
/// else as bytes. Read once. The process's own locale stays "C", so that
/// nothing else the program calls changes with the user's settings.
NameText LocaleNameText() noexcept;

/// Puts into `shown` the text as a terminal is to show it under the
/// character set of `characterSet` (an LC_CTYPE locale): each character that
/// is not printable there, and each byte that starts no valid character (or
/// only a part of one), as '?', as ls and find show names; returns its
/// length, which is never more than the text's (the size `shown` needs).
std::size_t PrintableIn(locale_t characterSet, std::string_view text, char* shown) noexcept;

}  // namespace Posix
