// A directory search handle, what FindFirstFileA gives out (Find.cpp): the
// state that each room of the search keeps of it, and that room's part of
// its life.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "win32/posix/DescriptorBudget.h"
#include "win32/posix/DirectoryTimes.h"
#include "win32/posix/FoundDirectory.h"
#include "win32/posix/Identity.h"
#include "win32/posix/Records.h"

namespace Posix {

struct Search {
  Search() noexcept { JoinBudget(*this); }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  ~Search() {
    ForgetFound(*this);
    LeaveBudget(*this);
  }

  RecordReader reader;  // closed while suspended, and for a single entry
  std::string mask;
  bool everyName = false;
  bool ended = false;
  // The listed directory's, once a stat of it was taken (ListedIdentity).
  std::optional<Identity> identity;

  // The descriptor budget's (DescriptorBudget.cpp).
  Search* previous = nullptr;  // the searches that may hold a descriptor
  Search* following = nullptr;
  bool inBudget = false;
  bool suspendable = true;
  // Reopened after a suspension. Its descriptor may stand where the file
  // system's end of a listing is, from which ext4 reads nothing even once
  // sought back to the start: it is not read again from there.
  bool resumed = false;
  std::string path;  // the directory searched, when it is not the current one

  // The listing cache's (ListingCache.cpp). A search of "." can read its
  // directory again as long as the current directory has not changed since
  // it was opened; one whose first read held every record of its directory
  // can go over them again while the directory is unchanged since
  // `listingStart`.
  bool ofCurrentDirectory = false;
  std::uint64_t directoryGeneration = 0;
  std::uint64_t closedInGeneration = 0;  // set when it is parked
  ListingStart listingStart;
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
