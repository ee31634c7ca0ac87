// Entering only the directory that a search found (FoundDirectory.cpp).
#pragma once

#include <optional>
#include <string_view>

#include "win32/posix/Records.h"
#include "win32/posix/Windows.h"

namespace Posix {

struct Search;

/// Notes what the search's step delivered: `directory`, the record of a
/// directory, or null for anything else, which clears the note.
void NoteFound(Search& search, const Record* directory);

/// Forgets the search's note as the search goes.
void ForgetFound(const Search& search) noexcept;

/// Whether `path` is the name of the directory that the last step of an open
/// search of the current directory delivered, perhaps with a separator
/// behind: how the walker enters a subdirectory that it found.
bool NamesFoundDirectory(std::string_view path);

/// What follows the found directory's name and a separator in `path`, when
/// `path` goes on below the directory that NamesFoundDirectory would find;
/// nothing otherwise.
std::optional<std::string_view> PathBelowFoundDirectory(std::string_view path);

/// Enters the directory that the walker's search found, or, when `below` is
/// not empty, a directory below it by that path, which the user named and
/// whose links are followed: `path` is the found directory's name, a
/// separator and `below`. FALSE with the last error set when it is not the
/// directory found any more, or cannot be entered.
BOOL EnterFoundDirectory(std::string_view path, std::string_view below);

}  // namespace Posix
