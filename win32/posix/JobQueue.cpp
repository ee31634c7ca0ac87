/*
 * Hands jobs from the threads that find work to the workers that do it, the earliest place in the
 * walk first. Give, GiveAll and Entered fill the heap jobs_, from which Take draws;
 * GiveOnceEntered sets a job aside in waiting_ until Entered names its device. pendingBytes_
 * covers both lists. A worker pairs each successful Take with one Finish, since busy_ at zero with
 * both lists empty is how Take learns that the work is over.
 */
#include "win32/posix/JobQueue.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "win32/posix/WalkOrder.h"

namespace {

// The standard heap keeps its greatest element in front, so ordering by "comes later" brings the
// earliest place there.
bool LaterInTheWalk(const Posix::Job& a, const Posix::Job& b) noexcept {
  return Posix::ComesLater(a.place, b.place);
}

}  // namespace

void Posix::JobQueue::Push(Job&& job, std::size_t bytes) {
  jobs_.push_back(std::move(job));
  std::push_heap(jobs_.begin(), jobs_.end(), LaterInTheWalk);
  pendingBytes_ += bytes;
}

bool Posix::JobQueue::Give(Job&& job) {
  // Measured before the move, which takes the strings' buffers along.
  const std::size_t bytes = job.Bytes();
  std::lock_guard lock(mutex_);
  if (Stopped() || pendingBytes_ + bytes > mostPendingBytes_) return false;
  Push(std::move(job), bytes);
  wake_.notify_one();
  return true;
}

bool Posix::JobQueue::GiveOnceEntered(Job&& job, dev_t device) {
  const std::size_t bytes = job.Bytes();
  std::lock_guard lock(mutex_);
  if (Stopped() || pendingBytes_ + bytes > mostPendingBytes_) return false;
  if (std::find(entered_.begin(), entered_.end(), device) != entered_.end()) {
    Push(std::move(job), bytes);
    wake_.notify_one();
    return true;
  }
  waiting_.push_back(Waiting{device, std::move(job)});
  pendingBytes_ += bytes;
  return true;
}

void Posix::JobQueue::Entered(dev_t device) {
  std::lock_guard lock(mutex_);
  if (Stopped() || std::find(entered_.begin(), entered_.end(), device) != entered_.end()) return;
  const auto waiting = std::partition(waiting_.begin(), waiting_.end(),
                                      [device](const Waiting& w) { return w.device != device; });
  // Room first: what throws leaves the queue as it was.
  jobs_.reserve(jobs_.size() + static_cast<std::size_t>(waiting_.end() - waiting));
  entered_.push_back(device);
  if (waiting == waiting_.end()) return;
  for (auto it = waiting; it != waiting_.end(); ++it) {
    const std::size_t bytes = it->job.Bytes();
    // Push adds the same bytes again; they were counted when the job began to wait, so the bound
    // is not asked a second time.
    pendingBytes_ -= bytes;
    Push(std::move(it->job), bytes);
  }
  waiting_.erase(waiting, waiting_.end());
  wake_.notify_all();
}

std::size_t Posix::JobQueue::GiveAll(std::vector<Job>& jobs) {
  std::size_t given = 0;
  {
    std::lock_guard lock(mutex_);
    if (Stopped()) return 0;
    for (Job& job : jobs) {
      const std::size_t bytes = job.Bytes();
      // Stops at the first job that does not fit, even if a later one would: with a bound of 1000
      // and 700 pending, jobs of 200, 200 and 50 give 1.
      if (pendingBytes_ + bytes > mostPendingBytes_) break;
      Push(std::move(job), bytes);
      ++given;
    }
  }
  // A worker for each job, not every worker: those woken for nothing would
  // only queue up for the lock again.
  for (std::size_t woken = 0; woken < given; ++woken) wake_.notify_one();
  return given;
}

bool Posix::JobQueue::Take(Job& job) {
  std::unique_lock lock(mutex_);
  // On a queue that was never given a job this holds at once and Take returns false, so work must
  // be there before the workers ask.
  wake_.wait(lock,
             [this] { return Stopped() || !jobs_.empty() || (busy_ == 0 && waiting_.empty()); });
  if (Stopped() || jobs_.empty()) return false;
  std::pop_heap(jobs_.begin(), jobs_.end(), LaterInTheWalk);
  pendingBytes_ -= jobs_.back().Bytes();
  job = std::move(jobs_.back());
  jobs_.pop_back();
  ++busy_;
  return true;
}

// A worker must give the jobs it found before it calls this, or the others may leave too early.
void Posix::JobQueue::Finish() noexcept {
  std::lock_guard lock(mutex_);
  --busy_;
  if (busy_ == 0) wake_.notify_all();
}

void Posix::JobQueue::Stop() noexcept {
  std::lock_guard lock(mutex_);
  // Set under the lock, so that no worker can check the flag, miss the change and sleep through
  // the wake-up.
  stopped_.store(true, std::memory_order_relaxed);
  std::vector<Job>().swap(jobs_);
  std::vector<Waiting>().swap(waiting_);
  pendingBytes_ = 0;
  wake_.notify_all();
}
