/*
 * Judges from what a job cost its thread whether everything it read was in memory already.
 * Snapshots by CostSoFar bracket the job, and HandingOver adds its stretches under locks to the
 * job's Effort, so that FoundCached can leave them out. Both snapshots of a pair must come from
 * the same thread, as they count that thread's own use.
 */
#include "win32/posix/WarmCache.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>

namespace {

// Names of a job stat'ed again to learn what a cached one costs.
constexpr int kSampleStats = 4;

std::int64_t Nanoseconds(clockid_t clock) noexcept {
  timespec time;
  if (clock_gettime(clock, &time) != 0) return 0;
  return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

// The processor time this thread has used.
std::int64_t ThreadNanoseconds() noexcept { return Nanoseconds(CLOCK_THREAD_CPUTIME_ID); }

}  // namespace

// One planned worker is left out for the walk's processor: 16 planned give 4, 4 give 3, and 3
// leave 2, too few, so 0. Without the test for zero the subtraction would wrap around and give 4.
unsigned Posix::WarmWorkers(unsigned planned) noexcept {
  const unsigned besideTheWalk = planned > 0 ? planned - 1 : 0;
  const unsigned warm = std::min(kWarmWorkers, besideTheWalk);
  return warm >= kFewestWarmWorkers ? warm : 0;
}

Posix::Cost Posix::CostSoFar() noexcept {
  Cost cost;
  rusage usage;
  if (getrusage(RUSAGE_THREAD, &usage) == 0) {
    cost.blocksRead = usage.ru_inblock;
    cost.voluntarySwitches = usage.ru_nvcsw;
  }
  cost.nanoseconds = ThreadNanoseconds();
  cost.wallNanoseconds = Nanoseconds(CLOCK_MONOTONIC);
  return cost;
}

bool Posix::Waited(const Cost& then, const Cost& now) noexcept {
  return now.voluntarySwitches > then.voluntarySwitches &&
         (now.wallNanoseconds - then.wallNanoseconds) - (now.nanoseconds - then.nanoseconds) >=
             kReadsWait;
}

bool Posix::WaitedSince(const Cost& then) noexcept { return Waited(then, CostSoFar()); }

std::int64_t Posix::CachedStatNanoseconds(int directory, std::string_view names) noexcept {
  constexpr std::string_view kItself(".\0", 2);
  const std::string_view sample = names.empty() ? kItself : names;
  const std::int64_t start = ThreadNanoseconds();
  int stats = 0;
  for (std::size_t at = 0; stats < kSampleStats; ++stats) {
    // Fewer names than samples are gone through again, so the divisor below is always
    // kSampleStats.
    if (at >= sample.size()) at = 0;
    const char* name = sample.data() + at;
    struct stat status;
    fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW);
    at += std::strlen(name) + 1;
  }
  return (ThreadNanoseconds() - start) / stats;
}

Posix::HandingOver::~HandingOver() {
  if (!effort_.measured) return;
  const Cost now = CostSoFar();
  const std::int64_t processor = now.nanoseconds - start_.nanoseconds;
  effort_.lockSwitches += now.voluntarySwitches - start_.voluntarySwitches;
  // Wall time less processor time is the time spent off the processor.
  effort_.lockWaitNanoseconds += now.wallNanoseconds - start_.wallNanoseconds - processor;
  if (filing_) effort_.filingNanoseconds += processor;
}

bool Posix::FoundCached(const Cost& before, const Cost& after, const Effort& effort) noexcept {
  // For 10 names the allowance is 20 + 4 * 10 = 60 cached stats.
  const std::int64_t stats =
      kCachedJobStats + kCachedStatsPerName * static_cast<std::int64_t>(effort.names);
  Cost outsideLocks = after;
  outsideLocks.voluntarySwitches -= effort.lockSwitches;
  outsideLocks.wallNanoseconds -= effort.lockWaitNanoseconds;
  return after.blocksRead == before.blocksRead && !Waited(before, outsideLocks) &&
         after.nanoseconds - before.nanoseconds - effort.filingNanoseconds <=
             stats * effort.cachedStatNanoseconds;
}

bool Posix::WarmCacheJudge::Count(bool cached) noexcept {
  std::lock_guard lock(mutex_);
  if (judged_ == kFirstJobs) return false;
  cached_ += cached ? 1 : 0;
  // Only the 32nd verdict gets past here: with 24 or more cached it returns true, with 23 false,
  // and either way the judge is settled.
  if (++judged_ < kFirstJobs) return false;
  settled_.store(true, std::memory_order_relaxed);
  return cached_ >= kCachedOfFirstJobs;
}
