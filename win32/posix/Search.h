// A directory search handle, what FindFirstFileA gives out (Find.cpp): the
// state that each part of the layer that works on searches keeps of it, and
// that part's share of its life.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "win32/posix/BudgetLinks.h"
#include "win32/posix/Identity.h"
#include "win32/posix/ListingReuse.h"
#include "win32/posix/Records.h"

namespace Posix {

struct Search {
  // Joins the descriptor budget, and leaves it and the found directory's
  // note as it goes (Find.cpp, which makes and ends searches).
  Search() noexcept;
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  ~Search();

  // The search's own.
  std::string mask;
  bool everyName = false;
  bool ended = false;
  // The listed directory's, once a stat of it was taken (ListedIdentity).
  std::optional<Identity> identity;
  // The listed directory's full path, where a mask of /e holds a '/'.
  std::string fullPath;

  RecordReader reader;  // closed while suspended, and for a single entry
  BudgetLinks budget;   // the descriptor budget's (DescriptorBudget.cpp)
  ListingReuse reuse;   // the listing cache's (ListingCache.cpp)
};

/// The listed directory's identity, taken from the search's descriptor the
/// first time it is asked for; nothing when the descriptor gives no stat.
inline const std::optional<Identity>& ListedIdentity(Search& search) {
  struct stat status;
  if (!search.identity && search.reader.open() && fstat(search.reader.fd(), &status) == 0) {
    search.identity = IdentityOf(status);
  }
  return search.identity;
}

}  // namespace Posix
