// Whether what the read-ahead reads is in memory already: then most of its
// workers would only contend with each other in the kernel, and a few go
// on. The first jobs settle it, each judged by what it cost its thread
// (WarmCache.cpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace Posix {

/// The cache is taken for warm when this many of the first 32 jobs found
/// everything cached: few, because on a warm cache they are the read-ahead's
/// whole cost. Later on, a few cached ones in a row are only a part of the
/// tree that the walk or the kernel's own read-ahead has been through, and
/// would stop the read-ahead of a cold tree (bench/README.md, "Tried and
/// dropped").
constexpr unsigned kFirstJobs = 32;
constexpr unsigned kCachedOfFirstJobs = 24;
/// The workers that go on serving the walk on a warm cache (WarmWorkers):
/// fewer fall behind the walk, which then lists and stats much itself; more
/// are no faster, as they contend in the kernel, for more processor time.
/// The measures are in bench/README.md, "How many workers go on warm".
constexpr unsigned kWarmWorkers = 4;
/// Fewer than this many warm workers are not worth their processor time:
/// they all stop.
constexpr unsigned kFewestWarmWorkers = 3;

/// How many of `planned` workers go on on a warm cache: up to kWarmWorkers,
/// each with a processor of its own beside the walk's; none when that
/// leaves fewer than kFewestWarmWorkers.
unsigned WarmWorkers(unsigned planned) noexcept;
/// A cached job costs the thread at most the processor time of this many
/// stats of a cached name, and this many more per name it reads: a name
/// read for the first time since it was cached costs two or three, one
/// whose inode is not in memory eight to twenty.
constexpr std::int64_t kCachedJobStats = 20;
constexpr std::int64_t kCachedStatsPerName = 4;
/// A job that waited this long off the processor, having given it up
/// itself, waited for a read: a read or two of a local device, or one
/// round trip to a file server. Over a file system where every call is a
/// round trip (FUSE; bench/slowfs.c waits 200 µs a call) a job reads no
/// block and uses little processor time, as on a warm cache: only its
/// waits tell that the workers' calls in flight side by side are worth
/// making.
constexpr std::int64_t kReadsWait = 250'000;

/// What a thread has cost so far.
struct Cost {
  long blocksRead = 0;
  long voluntarySwitches = 0;  // each time it gave up the processor itself
  std::int64_t nanoseconds = 0;
  std::int64_t wallNanoseconds = 0;
};

Cost CostSoFar() noexcept;

/// Whether the thread waited between `then` and `now` as long as kReadsWait:
/// reads that find everything in memory wait for nothing. Time off the
/// processor counts only when the thread gave it up itself, not when it
/// was merely made to wait its turn.
bool Waited(const Cost& then, const Cost& now) noexcept;
bool WaitedSince(const Cost& then) noexcept;

/// What a job did: the names it read, what a stat of one of them costs now
/// that it is surely cached, the processor time it took to file its stats,
/// which a warm cache does not make any cheaper, and its waits for the
/// locks it handed its results over under, which are no reads.
struct Effort {
  std::size_t names = 0;
  std::int64_t cachedStatNanoseconds = 0;
  std::int64_t filingNanoseconds = 0;
  long lockSwitches = 0;
  std::int64_t lockWaitNanoseconds = 0;
  // Whether the job is measured at all: only while the judge has not
  // settled, since the measures cost a few system calls and stats a job.
  bool measured = true;
};

/// Adds to `effort` what the stretch of a job from its construction to its
/// end cost in waits for a lock, and with `filing`, in processor time. On a
/// warm cache, workers that hand their results over side by side wait for
/// each other a few hundred microseconds at times, as long as a read.
class HandingOver {
 public:
  HandingOver(Effort& effort, bool filing) noexcept
      : effort_(effort), filing_(filing), start_(effort.measured ? CostSoFar() : Cost()) {}
  HandingOver(const HandingOver&) = delete;
  HandingOver& operator=(const HandingOver&) = delete;
  ~HandingOver();

 private:
  Effort& effort_;
  const bool filing_;
  const Cost start_;
};

/// What one stat of a cached name costs this thread now: a few stats of the
/// first of `names` (NUL-ended, all stat'ed just before), or of the
/// directory itself when there are none.
std::int64_t CachedStatNanoseconds(int directory, std::string_view names) noexcept;

/// Whether a job that cost its thread from `before` to `after` found
/// everything it read in memory: it read no block, waited for nothing but
/// its locks, and cost no more processor time than names in memory cost.
bool FoundCached(const Cost& before, const Cost& after, const Effort& effort) noexcept;

/// Counts the verdicts of FoundCached on the first jobs. Safe for threads.
class WarmCacheJudge {
 public:
  /// Counts one job's verdict; true once, for the verdict that settles that
  /// the cache is warm: the read-ahead is to go on with WarmWorkers.
  bool Count(bool cached) noexcept;
  /// Whether the first jobs have been judged: later ones tell nothing.
  bool Settled() const noexcept { return settled_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> settled_{false};
  std::mutex mutex_;
  unsigned judged_ = 0;
  unsigned cached_ = 0;  // of the first kFirstJobs
};

}  // namespace Posix
