// When the read-ahead of a tree starts and ends, and what the walk takes of
// it: the walk's side of the workers' store (TreeReadAhead's members that
// the walk's thread calls, defined here); the workers that read the tree
// are TreeReadAhead.cpp's.
//
// The walk starts the read-ahead of the directory it started in once it
// goes down a step from there into a subdirectory that its own search
// found. A new start ends the read-ahead of the tree before. The end of the
// run stops the workers and does not wait for them. None starts where the
// process may run on one processor only, or where its memory is limited
// (MemoryLimited): the workers serve the walk, and must never cost it an
// answer.

#include "win32/posix/ReadAhead.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "win32/posix/BriefLock.h"
#include "win32/posix/Descriptor.h"
#include "win32/posix/DirectoryTimes.h"
#include "win32/posix/Identity.h"
#include "win32/posix/MetadataStore.h"
#include "win32/posix/TreeReadAhead.h"
#include "win32/posix/Walk.h"
#include "win32/posix/WalkRules.h"

namespace {

// Whether the process's memory is limited by its address space or its data
// (`ulimit -v`, `ulimit -d`). There the walk alone may need every byte of
// the limit, and what a worker takes is not the walk's again once the
// worker lets go of it: a thread's stack and its malloc arena (64 MiB of
// address space on its own, where the limit leaves room for one) stay
// mapped, and its blocks go back to its own arena. Under `ulimit -v
// 11000` over /usr, workers took enough of it that the walk ended out of
// memory in half the runs, where it completes alone.
bool MemoryLimited() noexcept {
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit;
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return true;
  }
  return false;
}

// A worker for each processor the process may run on, up to kMostWorkers;
// none where it may run on only one (`taskset -c 0`): there a worker only
// competes with the walk for that one processor. One when the processors
// cannot be told. None where memory is limited: a worker that serves the
// walk must never cost it an answer.
unsigned WorkerCount() noexcept {
  if (MemoryLimited()) return 0;
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  const auto available = static_cast<unsigned>(CPU_COUNT(&cpus));
  return available > 1 ? std::min(available, Posix::kMostWorkers) : 0;
}

// The highest descriptor the read-ahead may hold: the upper half of the
// process's limit is left to the walk.
int HighestDescriptor() noexcept {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur / 2 > INT_MAX) return INT_MAX;
  return static_cast<int>(limit.rlim_cur / 2) - 1;
}

}  // namespace

Posix::ReadAhead::~ReadAhead() { End(); }

void Posix::ReadAhead::End() noexcept {
  if (tree_ != nullptr) tree_->Stop();
  tree_.reset();
}

void Posix::ReadAhead::Start(int here, const std::string& rootPath) noexcept {
  const unsigned workers = WorkerCount();
  if (workers == 0) return;
  try {
    const int highest = HighestDescriptor();
    Descriptor root(openat(here, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat status;
    if (!root.open() || root.get() > highest || fstat(root.get(), &status) != 0) return;
    TreeReadAhead::Rules rules;
    rules.dotNames = DotNamesListed();
    if (StaysOnFileSystem()) rules.device = status.st_dev;
    // Without the start's path, the workers could not tell what /e leaves out.
    if (LeavesOutByPath() && (rules.rootPath = rootPath).empty()) return;
    auto tree = std::make_shared<TreeReadAhead>(std::move(root), highest, std::move(rules));
    if (tree->Start(workers)) tree_ = std::move(tree);
  } catch (const std::exception&) {
    // No read-ahead: the walk reads the tree alone.
  }
}

// One whose workers stopped and whose store is empty has nothing more to
// give, and the walk stops asking it. Looked at once a listing, not once an
// entry.
Posix::TreeReadAhead* Posix::ReadAhead::Serving() noexcept {
  if (tree_ != nullptr && tree_->Spent()) End();
  return tree_.get();
}

std::optional<Posix::FiledStat> Posix::ReadAhead::TakeFiledStat(const Identity& directory,
                                                                std::string_view name) noexcept {
  if (tree_ == nullptr) return std::nullopt;
  return tree_->TakeStat(directory, name);
}

std::optional<Posix::FiledListing> Posix::ReadAhead::TakeFiledListing(
    const Identity& directory) noexcept {
  TreeReadAhead* const tree = Serving();
  if (tree == nullptr) return std::nullopt;
  return tree->TakeListing(directory);
}

std::optional<Posix::FiledListing> Posix::ReadAhead::TakeFiledDirectory(
    const Identity& directory) noexcept {
  TreeReadAhead* const tree = Serving();
  if (tree == nullptr) return std::nullopt;
  return tree->TakeDirectory(directory);
}

void Posix::ReadAhead::CloseOffTheWalk(Descriptor fd) noexcept {
  if (fd.open() && tree_ != nullptr) tree_->CloseForTheWalk(fd);
}

bool Posix::ReadAhead::NoteEnteringFoundDirectory(const Identity& listed, bool fromStart,
                                                  std::string_view below) noexcept {
  if (ended_) return false;
  const bool newTree = fromStart && !(start_ && SameIdentity(*start_, listed));
  // A step below the directory found is the walk's mask naming a
  // directory: it goes into that directory alone, not into all the tree.
  if (newTree || !below.empty()) End();
  if (!newTree) return false;
  start_ = listed;
  return below.empty();
}

bool Posix::ReadAhead::GiveUp() noexcept {
  ended_ = true;
  if (tree_ == nullptr) return false;
  End();
  return true;
}

// The walk's side of the store: what it takes, and what it hands the
// workers to close.

namespace {

// A directory's filed stats and listing are served by the rule of the
// listing cache: on an exact file system while the directory shows no entry
// created, removed or renamed since they were read, so that its entries
// are those the workers listed and stat'ed, as calls of the walk's own
// would find them. The store holds the directory, so that the current
// directory, of the same identity, is that very one.
bool StillServed(int directory, const Posix::ListingStart& start) {
  struct stat status;
  return Posix::TheWalk().StatHereSince(start, status) &&
         Posix::ServesAsCurrent(directory, status, start);
}

}  // namespace

std::optional<Posix::FiledStat> Posix::TreeReadAhead::TakeStat(const Posix::Identity& directory,
                                                               std::string_view name) noexcept {
  try {
    return served_.Take(directory, name, !Stopping(), [this, &directory](Posix::FiledStats&& done) {
      return TakeStats(directory, std::move(done));
    });
  } catch (const std::exception&) {
    // No memory to hold more of them, or more than a table numbers: the
    // walk stats the entry itself.
    return std::nullopt;
  }
}

bool Posix::TreeReadAhead::Spent() noexcept {
  if (!Stopping()) return false;
  const std::unique_lock lock(storeMutex_, std::try_to_lock);
  return lock.owns_lock() && store_.bytes() == 0;
}

// What `take` takes out of the store for the walk, which never waits
// behind a worker that is filing for longer than kStoreLockWait: a store
// it cannot lock by then has nothing for it this time, and it reads for
// itself. The workers waiting for room go on once the walk has made enough
// of it.
template <typename Taker>
auto Posix::TreeReadAhead::TakeFromStore(Taker take) -> decltype(take()) {
  std::unique_lock lock(storeMutex_, std::defer_lock);
  if (!Posix::LockWithin(lock, kStoreLockWait)) return {};
  const bool full = !store_.HasMuchRoom();
  auto taken = take();
  NoteRoom();
  if (full && store_.HasMuchRoom()) room_.notify_all();
  return taken;
}

Posix::FiledStats Posix::TreeReadAhead::TakeStats(const Posix::Identity& directory,
                                                  Posix::FiledStats&& done) {
  return TakeFromStore([&] {
    store_.Retire(std::move(done));
    return store_.TakeStats(directory, StillServed);
  });
}

std::optional<Posix::FiledListing> Posix::TreeReadAhead::TakeListing(
    const Posix::Identity& directory) noexcept {
  // The walk is in the directory it lists: its file system is one the
  // workers may go into now.
  if (enteredDevice_ != directory.device) {
    try {
      queue_.Entered(directory.device);
      enteredDevice_ = directory.device;
    } catch (const std::bad_alloc&) {
      // What waits for the device goes on waiting: that much less help.
    }
  }
  return TakeFromStore([&] { return store_.TakeListing(directory, StillServed); });
}

std::optional<Posix::FiledListing> Posix::TreeReadAhead::TakeDirectory(
    const Posix::Identity& directory) noexcept {
  return TakeFromStore([&] { return store_.TakeListingToEnter(directory); });
}

// A worker closes what it swaps out of the store as it files next, so that
// only workers still at work may take it: once they have stopped, the
// store is closed on the walk's thread anyway. The walk does not spin for
// the lock: a close of its own costs it less than a wait.
bool Posix::TreeReadAhead::CloseForTheWalk(Posix::Descriptor& fd) noexcept {
  if (Stopping()) return false;
  const std::unique_lock lock(storeMutex_, std::try_to_lock);
  return lock.owns_lock() && filing_ && store_.Retire(fd);
}
