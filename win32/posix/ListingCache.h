// The listing cache: a closed search of the current directory kept for the
// walker's second listing of it (ListingCache.cpp).
#pragma once

#include <memory>
#include <optional>

#include "win32/posix/DirectoryTimes.h"

namespace Posix {

struct Search;

/// Notes, for a search opened afresh, what a later reuse of its listing
/// rests on: whether it lists the current directory, in which generation,
/// and the moment its reading began: `begun`, for a listing a worker read,
/// else now.
void NoteNewListing(Search& search, bool ofCurrentDirectory,
                    const std::optional<ListingStart>& begun) noexcept;

/// Keeps a closed search in place of the one kept before, when it is worth
/// keeping for the next search of the current directory; otherwise lets it
/// go.
void Park(std::unique_ptr<Search> search) noexcept;

/// The parked search as a new search of the current directory, from its
/// first record, when it still lists the current directory as it is now;
/// else null, and the parked search is gone.
std::unique_ptr<Search> Unpark();

}  // namespace Posix
