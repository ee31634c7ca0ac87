// The walker lists each directory twice: once for its subdirectories, then,
// after walking them, once for its entries. So FindClose keeps the search
// closed last in the current directory instead of destroying it, and the
// next search of "." takes it over. A listing kept whole is gone over again
// when the current directory is still the one listed (same device and
// inode) and, on a file system whose directory times are exact, its times
// show that no entry came or went since; where they show a change, the
// directory is read again from the start, at the cost of an lseek where a
// new search would cost an open and a close, while the current directory
// has not changed since the search was opened. A search that is not kept
// hands its descriptor to the read-ahead's workers to close
// (CloseOffTheWalk), so that the walk's thread makes no close for it.
//
// Where directory times prove nothing (FUSE, NFS, SMB, overlay), a listing
// kept whole is gone over again without asking them. Reading it again
// would make every directory a second listing from the server, one round
// trip after another, and would tell nothing that a line promises: what a
// line says was true of its entry at some moment during the run. An entry
// that exists, unchanged, for the whole run is in the first listing and is
// listed as a second listing would list it; one made between the two
// listings did not exist for the whole run; one removed between them was
// there when the first listing was read, and its owner lookup fails as it
// does for an entry that goes between its listing and its stat. On an exact
// file system the times can prove a listing current, and there a change
// between the listings still shows.

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "win32/posix/DirectorySearch.h"
#include "win32/posix/DirectoryTimes.h"
#include "win32/posix/Walk.h"

namespace {

using Posix::DirectorySearch;

// True when the records that `search` holds serve as the current
// directory's listing now: the whole listing of that very directory, shown
// unchanged since by its times where they can prove it. The descriptor
// keeps the listed directory alive, so no other directory of its file
// system has its inode meanwhile.
bool HoldsCurrentListing(Posix::Walk& walk, DirectorySearch& search) {
  if (!search.reader.whole()) return false;
  const std::optional<Posix::Identity>& listed = ListedIdentity(search);
  struct stat status;
  return listed && walk.StatHereSince(search.reuse.listingStart, status) &&
         SameIdentity(*listed, status) &&
         Posix::ServesAsCurrent(search.reader.open() ? search.reader.fd() : walk.At(), status,
                                search.reuse.listingStart);
}

bool Parkable(const DirectorySearch& search, std::uint64_t generation) {
  const Posix::ListingReuse& reuse = search.reuse;
  if (!reuse.ofCurrentDirectory || !(search.reader.open() || search.reader.whole()) ||
      search.resumed) {
    return false;
  }
  return reuse.directoryGeneration == generation || search.reader.whole();
}

}  // namespace

void Posix::Walk::LetGo(std::unique_ptr<DirectorySearch> search) noexcept {
  if (search != nullptr) readAhead.CloseOffTheWalk(search->reader.Release());
}

void Posix::Walk::NoteNewListing(DirectorySearch& search, bool ofCurrentDirectory,
                                 const std::optional<ListingStart>& begun) noexcept {
  search.reuse.ofCurrentDirectory = ofCurrentDirectory;
  search.reuse.directoryGeneration = Generation();
  search.reuse.listingStart = begun ? *begun : StartListing();
}

void Posix::Walk::Park(std::unique_ptr<DirectorySearch> search) noexcept {
  if (!Parkable(*search, Generation())) {
    LetGo(std::move(search));
    return;
  }
  search->reuse.closedInGeneration = Generation();
  LetGo(std::exchange(parked_, std::move(search)));
}

std::unique_ptr<DirectorySearch> Posix::Walk::Unpark() {
  std::unique_ptr<DirectorySearch> search = std::move(parked_);
  const std::uint64_t generation = Generation();
  if (search == nullptr) return nullptr;
  // A parked search whose descriptor the cache gave up has nothing to give
  // but a whole listing.
  if (search->reuse.closedInGeneration != generation ||
      !(search->reader.open() || search->reader.whole())) {
    LetGo(std::move(search));
    return nullptr;
  }
  if (HoldsCurrentListing(*this, *search)) {
    search->reader.GoOverAgain();
  } else if (search->reuse.directoryGeneration == generation && search->reader.open() &&
             search->reader.ReadAgain()) {
    search->reuse.listingStart = StartListing();
  } else {
    LetGo(std::move(search));
    return nullptr;
  }
  search->ended = false;
  return search;
}
