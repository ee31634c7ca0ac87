// The user's locale, as far as the layer reads it.
#pragma once

#include "win32/posix/Wildcard.h"

namespace Posix {

/// How names are read for matching: as UTF-8 where the character set of the
/// locale that the environment names for character types (LC_ALL,
/// LC_CTYPE, LANG, read as setlocale(LC_CTYPE, "") reads them) is UTF-8,
/// else as bytes. Read once. The process's own locale stays "C", so that
/// nothing else the program calls changes with the user's settings.
NameText LocaleNameText() noexcept;

}  // namespace Posix
