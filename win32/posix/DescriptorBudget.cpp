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

#include <utility>

#include "win32/posix/Errors.h"
#include "win32/posix/Search.h"

namespace {

using Posix::Search;

// The searches that may hold a descriptor, the most recently used first,
// linked through their budget parts (BudgetLinks.h). A step of a search
// moves it to the front, so the least recently used is found at the back at
// once however many there are: a deep walk keeps one open at every level. A
// search that holds none is taken out when it is met there, and comes back
// in with its next step. Changed by the searches as they are made, step
// and go, and by the release as it passes over those that hold none. It
// holds pointers alone, which no destructor ends, so a search destroyed
// at exit (a parked one) still finds it.
struct Searches {
  Search* mostRecent = nullptr;
  Search* leastRecent = nullptr;
};
Searches searches;

void Unlink(Search& search) noexcept {
  Posix::BudgetLinks& links = search.budget;
  (links.previous != nullptr ? links.previous->budget.following : searches.mostRecent) =
      links.following;
  (links.following != nullptr ? links.following->budget.previous : searches.leastRecent) =
      links.previous;
  links.previous = nullptr;
  links.following = nullptr;
  links.inBudget = false;
}

void LinkFirst(Search& search) noexcept {
  search.budget.following = searches.mostRecent;
  (searches.mostRecent != nullptr ? searches.mostRecent->budget.previous : searches.leastRecent) =
      &search;
  searches.mostRecent = &search;
  search.budget.inBudget = true;
}

bool Suspend(Search& search) {
  if (!ListedIdentity(search)) return false;
  search.reader.Close();
  return true;
}

// The least recently used open search other than `keep`.
Search* Victim(const Search* keep) {
  Search* search = searches.leastRecent;
  while (search != nullptr) {
    Search* const newer = search->budget.previous;
    if (search != keep) {
      if (search->reader.open() && search->budget.suspendable) return search;
      Unlink(*search);
    }
    search = newer;
  }
  return nullptr;
}

// Frees the descriptor of a search other than `keep` that has delivered
// everything, else suspends the least recently used other search, to
// reopen on its next step.
bool ReleaseSearchDescriptor(const Search* keep) noexcept {
  while (Search* victim = Victim(keep)) {
    if (victim->ended) {
      victim->reader.Close();
      return true;
    }
    if (Suspend(*victim)) return true;
    victim->budget.suspendable = false;
  }
  return false;
}

const Posix::DescriptorHolder holder(Posix::ReleaseOrder::kSearches, ReleaseSearchDescriptor);

}  // namespace

void Posix::JoinBudget(Search& search) noexcept { LinkFirst(search); }

void Posix::LeaveBudget(Search& search) noexcept {
  if (search.budget.inBudget) Unlink(search);
}

void Posix::Touch(Search& search) noexcept {
  if (searches.mostRecent == &search) return;
  if (search.budget.inBudget) Unlink(search);
  LinkFirst(search);
}

int Posix::DescriptorOfRecentSearch(const Identity& directory) noexcept {
  // Coming back up, the walk finds the search it went down from second,
  // after the one that the listing cache keeps of the directory left (on
  // every step of a walk of 200,000 entries); a few more allow for searches
  // held beside the walk's, and the look stays short in a deep walk.
  constexpr int kLooked = 4;
  Search* search = searches.mostRecent;
  for (int looked = 0; search != nullptr && looked < kLooked; ++looked) {
    if (search->reader.open() && search->identity && SameIdentity(*search->identity, directory)) {
      return search->reader.fd();
    }
    search = search->budget.following;
  }
  return -1;
}

DWORD Posix::Resume(Search& search) {
  const char* const path = search.reuse.ofCurrentDirectory ? "." : search.budget.path.c_str();
  const auto reopen = [path] { return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); };
  Descriptor fd(OpenWithinBudget(reopen, &search));
  if (!fd.open()) return ErrorFromErrno(errno);
  struct stat status;
  if (fstat(fd.get(), &status) != 0 || !SameIdentity(*search.identity, status) ||
      !search.reader.Resume(std::move(fd), search.reader.position())) {
    return ERROR_NO_MORE_FILES;
  }
  search.budget.resumed = true;
  return ERROR_SUCCESS;
}
