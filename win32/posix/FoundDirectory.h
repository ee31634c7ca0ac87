// Entering only the directory that a search found (FoundDirectory.cpp).
#pragma once

#include <optional>
#include <string_view>

#include "win32/posix/Identity.h"
#include "win32/posix/Records.h"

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

/// The name of the directory found (valid while the note stands).
std::string_view FoundDirectoryName() noexcept;

/// The identity of the directory being listed, in which the directory was
/// found; nothing when its descriptor gives no stat.
std::optional<Identity> FoundDirectoryParent();

/// Opens the directory found, to enter it: relative to the directory being
/// listed, never through a symbolic link, and only when it is still the
/// directory that the search found. -1 with the last error set on failure;
/// else the descriptor, `entered` its identity, and `readable` whether it
/// can read the directory (else it is an O_PATH descriptor, which enters
/// only).
int OpenFoundDirectory(Identity& entered, bool& readable);

}  // namespace Posix
