// Every level of a recursive walk keeps its search open, so a tree deeper
// than the limit of open files runs out of descriptors, and so do the calls
// that need one deep in it (the owner lookup opens the user database).
// When a call fails for that reason, the least recently used search is
// suspended: it keeps the position after its last record and the identity
// of its directory (device and inode), closes its descriptor, and reopens
// on its next step. A search of the current directory takes its next step
// in it again (the walker comes back before it goes on), so it reopens
// "."; any other reopens the path it was opened with. A directory that is
// no longer the same ends its search.

#include "win32/posix/DescriptorBudget.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <utility>

#include "win32/posix/CurrentDirectory.h"
#include "win32/posix/Errors.h"
#include "win32/posix/ListingCache.h"
#include "win32/posix/ReadAhead.h"
#include "win32/posix/Search.h"

namespace {

using Posix::Search;

Search* liveSearches = nullptr;
std::uint64_t useClock = 0;

bool Suspend(Search& search) {
  if (!ListedIdentity(search)) return false;
  search.reader.Close();
  return true;
}

// The open search, other than `keep`, that gives its descriptor up most
// cheaply: one that has delivered everything, else the least recently used.
Search* Victim(const Search* keep) {
  Search* victim = nullptr;
  for (Search* search = liveSearches; search != nullptr; search = search->following) {
    if (search == keep || !search->reader.open()) continue;
    if (search->ended) return search;
    if (search->suspendable && (victim == nullptr || search->lastUse < victim->lastUse)) {
      victim = search;
    }
  }
  return victim;
}

}  // namespace

void Posix::JoinBudget(Search& search) noexcept {
  search.following = liveSearches;
  if (search.following != nullptr) search.following->previous = &search;
  liveSearches = &search;
}

void Posix::LeaveBudget(Search& search) noexcept {
  if (search.previous != nullptr) {
    search.previous->following = search.following;
  } else {
    liveSearches = search.following;
  }
  if (search.following != nullptr) search.following->previous = search.previous;
}

void Posix::Touch(Search& search) noexcept { search.lastUse = ++useClock; }

bool Posix::ReleaseDescriptor(const Search* keep) {
  if (ReleaseReadAheadDescriptors()) return true;
  if (DropEnteredDescriptor() || DropParked(keep)) return true;
  while (Search* victim = Victim(keep)) {
    if (victim->ended) {
      victim->reader.Close();
      return true;
    }
    if (Suspend(*victim)) return true;
    victim->suspendable = false;
  }
  return false;
}

DWORD Posix::Resume(Search& search) {
  const char* const path = search.ofCurrentDirectory ? "." : search.path.c_str();
  const auto reopen = [path] { return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); };
  Descriptor fd(OpenWithinBudget(reopen, &search));
  if (!fd.open()) return ErrorFromErrno(errno);
  struct stat status;
  if (fstat(fd.get(), &status) != 0 || !SameIdentity(*search.identity, status) ||
      !search.reader.Resume(std::move(fd), search.reader.position())) {
    return ERROR_NO_MORE_FILES;
  }
  return ERROR_SUCCESS;
}
