// A directory search handle, what FindFirstFileA gives out (Find.cpp): the
// state that each part of the layer that works on searches keeps of it.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>

#include "win32/posix/DescriptorCache.h"
#include "win32/posix/Identity.h"
#include "win32/posix/ListingReuse.h"
#include "win32/posix/Records.h"

namespace Posix {

struct DirectorySearch final : CachedDescriptor {
  // Joins the walk's descriptor cache, and leaves it, the found note and
  // the way as it goes (Find.cpp, which makes and ends searches).
  DirectorySearch() noexcept;
  ~DirectorySearch();

  /// Closes the descriptor of a search that has delivered everything, else
  /// suspends the search: it keeps its position and the identity of its
  /// directory, and reopens on its next step. A whole listing is kept
  /// either way, to be gone over without a descriptor in the current
  /// directory. False when it holds none, or its directory's identity is
  /// unknown, so that it could not reopen it.
  bool GiveUp() noexcept override;

  std::string mask;
  bool everyName = false;
  bool ended = false;
  // The listed directory's, once a stat of it was taken (ListedIdentity).
  std::optional<Identity> identity;
  // The listed directory's full path, where a mask of /e holds a '/'.
  std::string fullPath;
  // The directory searched, when it is not the current one: what a
  // suspended search reopens.
  std::string path;
  // Reopened after a suspension. Its descriptor may stand where the file
  // system's end of a listing is, from which ext4 reads nothing even once
  // sought back to the start: it is not read again from there.
  bool resumed = false;
  // The level of the way that it is the way back to (Level::search), once
  // the walk went down from it.
  std::size_t wayLevel = std::string::npos;

  RecordReader reader;  // closed while suspended, and for a single entry
  ListingReuse reuse;   // the listing cache's (ListingCache.cpp)
};

/// The listed directory's identity, taken from the search's descriptor the
/// first time it is asked for; nothing when the descriptor gives no stat.
inline const std::optional<Identity>& ListedIdentity(DirectorySearch& search) {
  struct stat status;
  if (!search.identity && search.reader.open() && fstat(search.reader.fd(), &status) == 0) {
    search.identity = IdentityOf(status);
  }
  return search.identity;
}

}  // namespace Posix
