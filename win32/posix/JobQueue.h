// The read-ahead's jobs that no worker has taken yet, the first in the
// walk's order first, bounded in bytes, and the waits of the workers for
// them (JobQueue.cpp): a lock of its own, so that handing on a job never
// waits behind the walk's taking of what the workers read. A directory on
// a file system that the walk has not entered yet (a mount root) waits
// until it has: a file server that does not answer holds up a worker only
// once the walk itself has met it, and a worker stuck in a call keeps the
// process from being reaped after the walk ended.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "win32/posix/WalkOrder.h"

namespace Posix {

/// What a worker does next: list a directory or a slice of one, or stat a
/// batch of its entries.
struct Job {
  std::string directory;  // from the root; "." for the root itself
  std::string names;      // entries to stat, each ended by a NUL; none: list it
  WalkPlace place;
  std::size_t Bytes() const noexcept {
    return sizeof(Job) + directory.capacity() + names.capacity() + place.key.capacity();
  }
};

/// Safe for threads.
class JobQueue {
 public:
  explicit JobQueue(std::size_t mostPendingBytes) noexcept : mostPendingBytes_(mostPendingBytes) {}
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  /// Pushes `job` and leaves it empty; false, the job left as it was, when
  /// the queue is stopped or holds as many bytes as it may.
  bool Give(Job&& job);
  /// Pushes the first of `jobs` that the bound leaves room for, under one
  /// lock, and wakes a waiting worker for each: a directory's
  /// subdirectories all at once. Gives how many it took; they are left
  /// empty, the others as they were.
  std::size_t GiveAll(std::vector<Job>& jobs);
  /// Pushes `job`, a directory on the device `device`, once the walk has
  /// entered a directory on that device (Entered); until then it waits,
  /// its bytes counted as pending. As Give otherwise.
  bool GiveOnceEntered(Job&& job, dev_t device);
  /// Tells that the walk entered a directory on `device`: the jobs that
  /// wait for it go to the workers. Throws std::bad_alloc with the queue
  /// left as it was.
  void Entered(dev_t device);
  /// The next job; while none is pending but a worker is still in one,
  /// which may give more, or a job waits for the walk, it waits. False once
  /// the queue is stopped, or every job is done. A job taken is Finish'ed
  /// once done.
  bool Take(Job& job);
  void Finish() noexcept;
  /// Lets go of every job pending; from now on Give and Take fail.
  void Stop() noexcept;
  bool Stopped() const noexcept { return stopped_.load(std::memory_order_relaxed); }

 private:
  const std::size_t mostPendingBytes_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // Pushes `job`, of `bytes`, under the lock.
  void Push(Job&& job, std::size_t bytes);

  std::vector<Job> jobs_;       // a heap by the walk's order: the next job first
  std::vector<dev_t> entered_;  // the devices the walk has entered
  struct Waiting {
    dev_t device;
    Job job;
  };
  std::vector<Waiting> waiting_;  // for the walk to enter their device
  std::size_t pendingBytes_ = 0;
  unsigned busy_ = 0;  // jobs taken and not yet finished
  std::atomic<bool> stopped_{false};
};

}  // namespace Posix
