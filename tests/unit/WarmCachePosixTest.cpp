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

// The names of a job in the cases below that do not say otherwise.
constexpr std::size_t kNames = 100;

// What a job cost its thread, and whether it counts as cached.
struct Job {
  const char* what = "";
  long blocksRead = 0;
  long voluntarySwitches = 0;
  std::int64_t processor = 0;  // nanoseconds on the processor
  std::int64_t wall = 0;       // nanoseconds from start to end
  std::int64_t filing = 0;     // of `processor`, filing what it read
  long lockSwitches = 0;       // of `voluntarySwitches`, to wait for a lock
  std::int64_t lockWait = 0;   // of the time off the processor, the same
  std::size_t names = kNames;
  bool cached = false;
};

// The processor time that a job of `names` cached names may cost at most.
constexpr std::int64_t Budget(std::size_t names) {
  return (Posix::kCachedJobStats + Posix::kCachedStatsPerName * static_cast<std::int64_t>(names)) *
         kStat;
}

constexpr std::int64_t kRead = Posix::kReadsWait;

TEST(WarmCache, AJobIsCachedOnlyWhenItNeitherReadNorWaitedNorCostMuch) {
  const std::int64_t cheap = Budget(kNames);
  const Job jobs[] = {
      {.what = "cheap, on the processor all along",
       .processor = cheap,
       .wall = cheap,
       .cached = true},
      {.what = "cheap, gave the processor up briefly",
       .voluntarySwitches = 3,
       .processor = cheap,
       .wall = cheap + kRead - 1,
       .cached = true},
      {.what = "made to wait its turn, never giving the processor up",
       .processor = cheap,
       .wall = cheap + 50 * kRead,
       .cached = true},
      {.what = "read a block",
       .blocksRead = 1,
       .voluntarySwitches = 1,
       .processor = cheap,
       .wall = cheap + kRead,
       .cached = false},
      {.what = "cost more than cached names do",
       .processor = cheap + 1,
       .wall = cheap + 1,
       .cached = false},
      {.what = "cost more, but in filing what it read",
       .processor = cheap + 80 * kMicrosecond,
       .wall = cheap + 80 * kMicrosecond,
       .filing = 80 * kMicrosecond,
       .cached = true},
      // A file server's round trips: no block read, little processor time,
      // but the thread gave the processor up to wait for the answers.
      {.what = "waited for a file server",
       .voluntarySwitches = 40,
       .processor = cheap / 4,
       .wall = 40 * 200 * kMicrosecond,
       .cached = false},
      {.what = "waited once, as long as a read",
       .voluntarySwitches = 1,
       .processor = Budget(1),
       .wall = Budget(1) + kRead,
       .names = 1,
       .cached = false},
      // Workers that hand their results over side by side wait for each
      // other's locks.
      {.what = "waited long, but for its locks",
       .voluntarySwitches = 4,
       .processor = cheap,
       .wall = cheap + 3 * kRead,
       .lockSwitches = 4,
       .lockWait = 3 * kRead,
       .cached = true},
      {.what = "waited for its locks and for a file server",
       .voluntarySwitches = 44,
       .processor = cheap,
       .wall = cheap + 3 * kRead + 40 * 200 * kMicrosecond,
       .lockSwitches = 4,
       .lockWait = 3 * kRead,
       .cached = false},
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
