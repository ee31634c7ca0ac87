// The read-ahead's jobs that no worker has taken yet, the first in the
// walk's order first, bounded in bytes, and the waits of the workers for
// them (JobQueue.cpp): a lock of its own, so that handing on a job never
// waits behind the walk's taking of what the workers read.
#pragma once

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
  /// The next job; while none is pending but a worker is still in one,
  /// which may give more, it waits. False once the queue is stopped, or
  /// every job is done. A job taken is Finish'ed once done.
  bool Take(Job& job);
  void Finish() noexcept;
  /// Lets go of every job pending; from now on Give and Take fail.
  void Stop() noexcept;
  bool Stopped() const noexcept { return stopped_.load(std::memory_order_relaxed); }

 private:
  const std::size_t mostPendingBytes_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Job> jobs_;  // a heap by the walk's order: the next job first
  std::size_t pendingBytes_ = 0;
  unsigned busy_ = 0;  // jobs taken and not yet finished
  std::atomic<bool> stopped_{false};
};

}  // namespace Posix
