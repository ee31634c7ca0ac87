// The listing cache's part of a directory search (DirectorySearch.h): what a later
// reuse of its listing rests on, noted and kept up by the listing cache
// (ListingCache.cpp). The others only read it, but for the start of a
// listing that a worker read (Find.cpp). It stands apart from Walk.h
// because the cache keeps whole searches: the search that holds this part
// stands below the cache, not beside it.
#pragma once

#include <cstdint>

#include "win32/posix/DirectoryTimes.h"

namespace Posix {

// A search of "." can read its directory again as long as the current
// directory has not changed since it was opened; one whose first read held
// every record of its directory can go over them again while the directory
// is unchanged since `listingStart`.
struct ListingReuse {
  bool ofCurrentDirectory = false;
  std::uint64_t directoryGeneration = 0;
  std::uint64_t closedInGeneration = 0;  // set when it is parked
  ListingStart listingStart;
};

}  // namespace Posix
