// Entering only the directory that a search found (FoundDirectory.cpp).
#pragma once

#include <string>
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

/// Whether `path` names the directory that the last step of an open search
/// of "." delivered: it is the reported path of the directory listed, a
/// separator and the directory's name, perhaps with a separator behind, as
/// the walker builds the path of a subdirectory it found.
bool NamesFoundDirectory(std::string_view path);

/// The path of the directory that NamesFoundDirectory found, without a
/// separator behind: the path the system reports for it once entered.
std::string FoundDirectoryPath();

/// Opens the directory that NamesFoundDirectory found, to enter it:
/// relative to the directory being listed, never through a symbolic link,
/// and only when it is still the directory that the search found; by its
/// path while the search has given its descriptor up. -1 with the last
/// error set on failure; else the descriptor, `entered` its identity, and
/// `readable` whether it can read the directory (else it is an O_PATH
/// descriptor, which enters only).
int OpenFoundDirectory(Identity& entered, bool& readable);

}  // namespace Posix
