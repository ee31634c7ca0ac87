#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "win32/posix/WarmCache.h"

namespace {

using Posix::Cost;
using Posix::Effort;

constexpr std::int64_t kMicrosecond = 1'000;
// What a stat of a cached name costs, in the cases below.
constexpr std::int64_t kStat = 500;

// What a job cost its thread, and whether it counts as cached.
struct Job {
  const char* what;
  long blocksRead;
  long voluntarySwitches;
  std::int64_t processor;  // nanoseconds on the processor
  std::int64_t wall;       // nanoseconds from start to end
  std::int64_t filing;     // of `processor`, filing what it read
  long lockSwitches;       // of `voluntarySwitches`, to wait for a lock
  std::int64_t lockWait;   // of the time off the processor, the same
  std::size_t names;
  bool cached;
};

// The processor time that a job of `names` cached names may cost at most.
constexpr std::int64_t Budget(std::size_t names) {
  return (Posix::kCachedJobStats + Posix::kCachedStatsPerName * static_cast<std::int64_t>(names)) *
         kStat;
}

constexpr std::int64_t kRead = Posix::kReadsWait;

TEST(WarmCache, AJobIsCachedOnlyWhenItNeitherReadNorWaitedNorCostMuch) {
  const std::int64_t cheap = Budget(100);
  const Job jobs[] = {
      {"cheap, on the processor all along", 0, 0, cheap, cheap, 0, 0, 0, 100, true},
      {"cheap, gave the processor up briefly", 0, 3, cheap, cheap + kRead - 1, 0, 0, 0, 100, true},
      {"made to wait its turn, never giving the processor up", 0, 0, cheap, cheap + 50 * kRead, 0,
       0, 0, 100, true},
      {"read a block", 1, 1, cheap, cheap + kRead, 0, 0, 0, 100, false},
      {"cost more than cached names do", 0, 0, cheap + 1, cheap + 1, 0, 0, 0, 100, false},
      {"cost more, but in filing what it read", 0, 0, cheap + 80 * kMicrosecond,
       cheap + 80 * kMicrosecond, 80 * kMicrosecond, 0, 0, 100, true},
      // A file server's round trips: no block read, little processor time,
      // but the thread gave the processor up to wait for the answers.
      {"waited for a file server", 0, 40, cheap / 4, 40 * 200 * kMicrosecond, 0, 0, 0, 100, false},
      {"waited once, as long as a read", 0, 1, Budget(1), Budget(1) + kRead, 0, 0, 0, 1, false},
      // Workers that hand their results over side by side wait for each
      // other's locks.
      {"waited long, but for its locks", 0, 4, cheap, cheap + 3 * kRead, 0, 4, 3 * kRead, 100,
       true},
      {"waited for its locks and for a file server", 0, 44, cheap,
       cheap + 3 * kRead + 40 * 200 * kMicrosecond, 0, 4, 3 * kRead, 100, false},
  };
  const Cost before{7, 11, 1'000'000, 5'000'000};
  for (const Job& job : jobs) {
    const Cost after{before.blocksRead + job.blocksRead,
                     before.voluntarySwitches + job.voluntarySwitches,
                     before.nanoseconds + job.processor, before.wallNanoseconds + job.wall};
    const Effort effort{job.names, kStat, job.filing, job.lockSwitches, job.lockWait};
    EXPECT_EQ(Posix::FoundCached(before, after, effort), job.cached) << job.what;
  }
}

// The verdicts of the first jobs, in the order they come; whether the
// judge stops the read-ahead, and at which verdict.
struct Verdicts {
  const char* what;
  std::vector<bool> cached;
  int stopsAt;  // -1: never
};

std::vector<bool> Repeated(std::size_t count, bool cached) {
  return std::vector<bool>(count, cached);
}

std::vector<bool> Joined(std::vector<bool> a, const std::vector<bool>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(WarmCache, TheFirstJobsAloneSettleWhetherTheCacheIsWarm) {
  constexpr unsigned kEnough = Posix::kCachedOfFirstJobs;
  constexpr unsigned kFirst = Posix::kFirstJobs;
  const Verdicts cases[] = {
      {"every job cached", Repeated(2 * kFirst, true), kFirst - 1},
      {"just enough of them cached, the last ones",
       Joined(Repeated(kFirst - kEnough, false), Repeated(kEnough, true)), kFirst - 1},
      {"one too few cached", Joined(Repeated(kFirst - kEnough + 1, false), Repeated(kEnough, true)),
       -1},
      {"cached only after the first jobs", Joined(Repeated(kFirst, false), Repeated(kFirst, true)),
       -1},
      {"fewer jobs than the first ones", Repeated(kFirst - 1, true), -1},
  };
  for (const Verdicts& c : cases) {
    Posix::WarmCacheJudge judge;
    int stoppedAt = -1;
    for (std::size_t i = 0; i < c.cached.size(); ++i) {
      if (judge.Count(c.cached[i])) {
        EXPECT_EQ(stoppedAt, -1) << c.what << ": stops twice";
        stoppedAt = static_cast<int>(i);
      }
    }
    EXPECT_EQ(stoppedAt, c.stopsAt) << c.what;
  }
}

TEST(WarmCache, AFewWorkersGoOnWarmEachBesideTheWalk) {
  constexpr unsigned kMost = Posix::kWarmWorkers;
  const struct {
    unsigned planned;
    unsigned warm;
  } cases[] = {
      {0, 0},
      {1, 0},
      // One processor for the walk would leave too few for the workers.
      {Posix::kFewestWarmWorkers, 0},
      {Posix::kFewestWarmWorkers + 1, Posix::kFewestWarmWorkers},
      {kMost, kMost - 1},
      {kMost + 1, kMost},
      {16, kMost},
  };
  for (const auto& c : cases) EXPECT_EQ(Posix::WarmWorkers(c.planned), c.warm) << c.planned;
}

}  // namespace
