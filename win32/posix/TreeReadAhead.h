// The read-ahead of one tree: worker threads that list its directories and
// stat their entries just ahead of the walk, and file what they read for
// the walk to take (TreeReadAhead.cpp, whose head tells how). When one
// starts and ends, ReadAhead.cpp decides.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/posix/Descriptor.h"
#include "win32/posix/DirectoryTimes.h"
#include "win32/posix/FiledListing.h"
#include "win32/posix/FiledStats.h"
#include "win32/posix/Identity.h"
#include "win32/posix/JobQueue.h"
#include "win32/posix/MetadataStore.h"
#include "win32/posix/ServedStats.h"
#include "win32/posix/WarmCache.h"
#include "win32/posix/WorkerPool.h"

namespace Posix {

// How long the walk tries for the store's lock before it reads for itself,
// and a worker before it sleeps on it. A worker holds the lock only to file
// what it read or to take what the walk let go of, never across a call to
// the system, so a wait this long ends unless the holder lost its
// processor. One try left the walk many listings to read itself, and tries
// of a few microseconds still some; some ten microseconds left it next to
// none, where sleeping on the lock would cost the workers much of their
// time (bench/README.md, "How long the walk tries for the store's lock").
inline constexpr auto kStoreLockWait = std::chrono::microseconds(12);

/// Each worker holds the read-ahead, which ends with the last of them or
/// with the walk's hold, whichever comes later: no thread is ever joined
/// (WorkerPool.h).
class TreeReadAhead : public std::enable_shared_from_this<TreeReadAhead> {
 public:
  /// What the walk passes over, and so the workers too.
  struct Rules {
    bool dotNames = false;  // names that begin with a dot are walked
    // Where the walk keeps to one file system: the start directory's device.
    std::optional<dev_t> device;
    // Where a mask of /e holds a '/': the start directory's full path.
    std::string rootPath;
  };

  TreeReadAhead(Descriptor root, int highestDescriptor, Rules rules);
  TreeReadAhead(const TreeReadAhead&) = delete;
  TreeReadAhead& operator=(const TreeReadAhead&) = delete;

  /// Starts up to `workers` threads on the root; false when none started.
  bool Start(unsigned workers);
  /// Has the workers end as soon as each is back from the call it is in,
  /// and lets go of what they filed.
  void Stop() noexcept;
  /// For the walk: the filed stat of `name` in `directory`, taken out.
  std::optional<FiledStat> TakeStat(const Identity& directory, std::string_view name) noexcept;
  /// For the walk: the filed listing of `directory`, taken out.
  std::optional<FiledListing> TakeListing(const Identity& directory) noexcept;
  /// For the walk: the filed listing of `directory`, a subdirectory it is
  /// about to enter, with the descriptor to enter it by, taken out.
  std::optional<FiledListing> TakeDirectory(const Identity& directory) noexcept;
  /// For the walk: takes `fd`, which the walk is done with, for a worker
  /// to close with what the store lets go of; false, `fd` left as it is,
  /// when the workers have stopped or the store is busy or full.
  bool CloseForTheWalk(Descriptor& fd) noexcept;
  /// Whether the workers have stopped and the walk took or passed all they
  /// filed: nothing more is to come.
  bool Spent() noexcept;

 private:
  template <typename Taker>
  auto TakeFromStore(Taker take) -> decltype(take());
  FiledStats TakeStats(const Identity& directory, FiledStats&& done);
  void Work();
  bool WaitForRoom();
  void NoteRoom() noexcept { roomy_.store(store_.HasRoom(), std::memory_order_relaxed); }
  bool Take(Job& job);
  void Finish(std::optional<bool> cached);
  bool Give(Job&& job, Effort& effort);
  void StopWorkers() noexcept;
  bool Stopping() const noexcept { return queue_.Stopped(); }

  bool ShortOfDescriptors(const Descriptor& fd) const noexcept;
  Descriptor KeepOrStop(Descriptor fd);
  Descriptor OpenIn(const Descriptor& at, const char* name, int flags);
  Descriptor OpenDirectory(const std::string& directory, int flags);
  bool PassesOver(const char* name) const noexcept;
  bool Enters(dev_t device) const noexcept;
  std::string FullPathOf(const std::string& directory) const;
  bool LeavesOut(const std::string& above, const char* name) const;
  // A subdirectory as a listing finds it: on what device, and whether it
  // is the root of a mount.
  struct Subdirectory {
    dev_t device;
    bool mountRoot;
  };
  static std::optional<Subdirectory> LookAt(int directory, const char* name,
                                            std::optional<dev_t>& listedDevice);
  // A mount root among a directory's subdirectories: its number among them.
  struct MountRoot {
    std::uint32_t index;
    dev_t device;
  };
  // What one worker keeps from one job to the next: what the store let go
  // of, to close and free out of its lock.
  using Retired = MetadataStore::Retired;
  Effort List(Job& job, bool measured, Retired& retired);
  bool GiveSlices(const Job& first, std::uint32_t slices, Effort& effort);
  void HandOver(const Job& job, std::uint32_t index, int fd, const ListingStart& start,
                std::string& batch, Effort& effort, Retired& retired);
  void GiveSubdirectories(const Job& job, std::string_view names,
                          const std::vector<MountRoot>& mountRoots, Effort& effort);
  Effort StatBatch(const Job& job, bool measured, Retired& retired);
  void StatNames(int directory, const Job& job, const ListingStart& start, std::string_view names,
                 Effort& effort, FiledListing* listing, Retired& retired);
  struct Pinned;
  void File(Pinned& pinned, const Job& job, const ListingStart& start, FiledStats&& stats,
            FiledListing* listing, Effort& effort, Retired& retired);
  std::optional<Pinned> Pin(int directory) const;
  Descriptor ForTheWalk(int directory) const;

  const Descriptor root_;
  const int highestDescriptor_;
  const Rules rules_;
  JobQueue queue_;
  WarmCacheJudge judge_;
  // The workers are numbered as they start; those numbered `allowed_` and
  // on end before their next job.
  unsigned planned_ = 0;  // set before the first starts
  std::atomic<unsigned> numbered_{0};
  std::atomic<unsigned> allowed_{std::numeric_limits<unsigned>::max()};
  // The filed stats, under a lock of their own: the walk takes one for
  // each entry, and should not wait behind the workers' queue.
  std::mutex storeMutex_;
  std::condition_variable room_;  // the walk took what made room
  MetadataStore store_;
  // Whether the store had room when it last changed: a worker takes its
  // lock to begin a job only when it had none.
  std::atomic<bool> roomy_{true};
  bool filing_ = true;  // until the store is let go of
  // What the walk took of the store for the directory it is in: the
  // walk's thread's alone.
  ServedStats served_;
  // The device of the directory the walk last listed: the walk's thread's
  // alone.
  std::optional<dev_t> enteredDevice_;
};

}  // namespace Posix
