#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "win32/posix/JobQueue.h"
#include "win32/posix/WalkOrder.h"

namespace {

using Posix::Job;
using Posix::JobQueue;

constexpr std::size_t kRoomy = 1 << 20;

Job Listing(const std::string& directory, const Posix::WalkPlace& place) {
  return Job{directory, {}, place};
}

TEST(JobQueue, GivesTheJobThatTheWalkGetsToFirst) {
  JobQueue queue(kRoomy);
  const Posix::WalkPlace root;
  const Posix::WalkPlace first = Posix::SubdirectoryPlace(root, 0);
  ASSERT_TRUE(queue.Give(Listing("b", Posix::SubdirectoryPlace(root, 1))));
  // The explicit length keeps the NUL in the text; built from the literal alone, the string would
  // end after "x".
  ASSERT_TRUE(queue.Give(Job{"a", std::string("x\0", 2), Posix::BatchPlace(first, 0)}));
  ASSERT_TRUE(queue.Give(Listing("a/c", Posix::SubdirectoryPlace(first, 0))));
  std::vector<std::string> taken;
  Job job;
  while (queue.Take(job)) {
    taken.push_back(job.directory);
    queue.Finish();
  }
  // The subdirectory "a/c" comes before the batch of "a", and that batch before the sibling "b",
  // though "b" was given first.
  EXPECT_EQ(taken, (std::vector<std::string>{"a/c", "a", "b"}));
}

TEST(JobQueue, RefusesAJobPastItsBytesAndLeavesItWhole) {
  const Job small = Listing("a", Posix::WalkPlace{});
  // After the first job 10 bytes are left, too few for a second one with an equally long name.
  JobQueue queue(small.Bytes() + 10);
  ASSERT_TRUE(queue.Give(Listing("a", Posix::WalkPlace{})));
  Job refused = Listing("b", Posix::SubdirectoryPlace(Posix::WalkPlace{}, 0));
  // std::move is only a cast: a refused job is not moved from, so the same object can be given
  // again below.
  EXPECT_FALSE(queue.Give(std::move(refused)));
  EXPECT_EQ(refused.directory, "b");  // NOLINT(bugprone-use-after-move)
  Job job;
  ASSERT_TRUE(queue.Take(job));
  // Taken, its bytes are free again.
  EXPECT_TRUE(queue.Give(std::move(refused)));
}

// A directory's subdirectories go in at once, as many as the bound leaves
// room for, the first first.
TEST(JobQueue, GivesAllThatFitAndLeavesTheRestWhole) {
  const Posix::WalkPlace root;
  std::vector<Job> jobs;
  for (std::uint32_t i = 0; i < 3; ++i) {
    jobs.push_back(
        Listing(std::string(1, static_cast<char>('a' + i)), Posix::SubdirectoryPlace(root, i)));
  }
  JobQueue queue(jobs[0].Bytes() + jobs[1].Bytes());
  EXPECT_EQ(queue.GiveAll(jobs), 2u);
  EXPECT_EQ(jobs[2].directory, "c");
  std::vector<std::string> taken;
  Job job;
  while (queue.Take(job)) {
    taken.push_back(job.directory);
    queue.Finish();
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"a", "b"}));
}

TEST(JobQueue, StoppedItLetsGoOfItsJobsAndGivesNoMore) {
  JobQueue queue(kRoomy);
  ASSERT_TRUE(queue.Give(Listing("a", Posix::WalkPlace{})));
  queue.Stop();
  EXPECT_TRUE(queue.Stopped());
  Job job;
  EXPECT_FALSE(queue.Take(job));
  EXPECT_FALSE(queue.Give(Listing("b", Posix::WalkPlace{})));
}

// A worker with nothing to take waits while another is inside a job, which
// may give more, and ends once none is.
TEST(JobQueue, AnIdleWorkerWaitsForTheBusyOnes) {
  JobQueue queue(kRoomy);
  ASSERT_TRUE(queue.Give(Listing(".", Posix::WalkPlace{})));
  Job first;
  ASSERT_TRUE(queue.Take(first));
  std::vector<std::string> second;
  std::thread idle([&queue, &second] {
    Job job;
    while (queue.Take(job)) {
      second.push_back(job.directory);
      queue.Finish();
    }
  });
  ASSERT_TRUE(queue.Give(Listing("a", Posix::SubdirectoryPlace(first.place, 0))));
  // Finish comes after Give: were it first, the idle worker could find nothing queued and nobody
  // busy, and end without "a".
  queue.Finish();
  idle.join();
  EXPECT_EQ(second, (std::vector<std::string>{"a"}));
}

// A mount root's listing waits until the walk has entered its file system;
// one on a file system entered already goes to the workers at once.
TEST(JobQueue, AJobOnAFileSystemTheWalkHasNotEnteredWaitsForIt) {
  constexpr dev_t kStart = 1;
  constexpr dev_t kMounted = 2;
  const Posix::WalkPlace root;
  JobQueue queue(kRoomy);
  queue.Entered(kStart);
  ASSERT_TRUE(queue.Give(Listing(".", root)));
  Job first;
  ASSERT_TRUE(queue.Take(first));
  ASSERT_TRUE(queue.GiveOnceEntered(Listing("mnt", Posix::SubdirectoryPlace(root, 0)), kMounted));
  ASSERT_TRUE(queue.GiveOnceEntered(Listing("same", Posix::SubdirectoryPlace(root, 1)), kStart));
  queue.Finish();
  std::vector<std::string> taken;
  std::thread worker([&queue, &taken] {
    Job job;
    while (queue.Take(job)) {
      taken.push_back(job.directory);
      queue.Finish();
      // The walk meets the mount only after the rest.
      if (job.directory == "same") queue.Entered(kMounted);
    }
  });
  worker.join();
  EXPECT_EQ(taken, (std::vector<std::string>{"same", "mnt"}));
}

// The walk that never enters the mount leaves the worker waiting, until
// the read-ahead stops.
TEST(JobQueue, AWaitingJobHoldsTheWorkersUntilStopped) {
  JobQueue queue(kRoomy);
  queue.Entered(1);
  ASSERT_TRUE(queue.GiveOnceEntered(Listing("mnt", Posix::WalkPlace{}), 2));
  bool took = true;
  std::thread worker([&queue, &took] {
    Job job;
    took = queue.Take(job);
  });
  queue.Stop();
  worker.join();
  EXPECT_FALSE(took);
}

}  // namespace
