// When the read-ahead of a tree starts and ends, and what the walk takes of
// it; the workers that read it are TreeReadAhead.cpp's.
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
#include <optional>
#include <string_view>
#include <utility>

#include "win32/posix/CurrentDirectory.h"
#include "win32/posix/Descriptor.h"
#include "win32/posix/DescriptorHolders.h"
#include "win32/posix/Identity.h"
#include "win32/posix/MetadataStore.h"
#include "win32/posix/TreeReadAhead.h"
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

// What the walk's thread knows of the read-ahead: the start directory of
// the tree it was last told of, and the read-ahead of that tree, if any.
// The program's end stops the workers and does not wait for them.
struct Watch {
  Watch() = default;
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch() { End(); }
  void End() noexcept {
    if (readAhead != nullptr) readAhead->Stop();
    readAhead.reset();
  }

  bool ended = false;  // for the rest of the run
  std::optional<Posix::Identity> start;
  std::shared_ptr<Posix::TreeReadAhead> readAhead;
};

Watch watch;

// Starts the read-ahead on the current directory, the walk's start.
void StartHere() noexcept {
  const unsigned workers = WorkerCount();
  if (workers == 0) return;
  try {
    const int highest = HighestDescriptor();
    Posix::Descriptor root(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat status;
    if (!root.open() || root.get() > highest || fstat(root.get(), &status) != 0) return;
    Posix::TreeReadAhead::Rules rules;
    rules.dotNames = Posix::DotNamesListed();
    if (Posix::StaysOnFileSystem()) rules.device = status.st_dev;
    // Without the start's path, the workers could not tell what /e leaves out.
    if (Posix::LeavesOutByPath() && (rules.rootPath = Posix::CurrentPath()).empty()) return;
    auto readAhead =
        std::make_shared<Posix::TreeReadAhead>(std::move(root), highest, std::move(rules));
    if (readAhead->Start(workers)) watch.readAhead = std::move(readAhead);
  } catch (const std::exception&) {
    // No read-ahead: the walk reads the tree alone.
  }
}

// The read-ahead of the walk's tree while it may still serve the walk: one
// whose workers stopped and whose store is empty has nothing more to give,
// and the walk stops asking it. Looked at once a listing, not once an entry.
Posix::TreeReadAhead* Serving() noexcept {
  if (watch.readAhead != nullptr && watch.readAhead->Spent()) watch.End();
  return watch.readAhead.get();
}

}  // namespace

std::optional<Posix::FiledStat> Posix::TakeFiledStat(const Identity& directory,
                                                     std::string_view name) noexcept {
  if (watch.readAhead == nullptr) return std::nullopt;
  return watch.readAhead->TakeStat(directory, name);
}

std::optional<Posix::FiledListing> Posix::TakeFiledListing(const Identity& directory) noexcept {
  Posix::TreeReadAhead* const readAhead = Serving();
  if (readAhead == nullptr) return std::nullopt;
  return readAhead->TakeListing(directory);
}

std::optional<Posix::FiledListing> Posix::TakeFiledDirectory(const Identity& directory) noexcept {
  Posix::TreeReadAhead* const readAhead = Serving();
  if (readAhead == nullptr) return std::nullopt;
  return readAhead->TakeDirectory(directory);
}

void Posix::CloseOffTheWalk(Descriptor fd) noexcept {
  if (watch.readAhead != nullptr) watch.readAhead->CloseForTheWalk(fd);
}

void Posix::NoteEnteringFoundDirectory(const Identity& listed, bool fromStart,
                                       std::string_view below) noexcept {
  if (watch.ended) return;
  const bool newTree = fromStart && !(watch.start && Posix::SameIdentity(*watch.start, listed));
  // A step below the directory found is the walk's mask naming a
  // directory: it goes into that directory alone, not into all the tree.
  if (newTree || !below.empty()) watch.End();
  if (!newTree) return;
  watch.start = listed;
  if (below.empty()) StartHere();
}

namespace {

// Ends the read-ahead for the rest of the run, for a call that found the
// process without a descriptor: its workers close theirs as they stop,
// without being waited for.
bool EndForWantOfDescriptors(const Posix::Search*) noexcept {
  watch.ended = true;
  if (watch.readAhead == nullptr) return false;
  watch.End();
  return true;
}

const Posix::DescriptorHolder holder(Posix::ReleaseOrder::kReadAhead, EndForWantOfDescriptors);

}  // namespace
