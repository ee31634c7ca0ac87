/*
 * Tries Posix::LockWithin on a free mutex, on one that a second thread holds, and again once that
 * thread has ended; two promises order the threads.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "win32/posix/BriefLock.h"

namespace {

using namespace std::chrono_literals;

TEST(BriefLock, AFreeLockIsTakenAndAHeldOneGivenUpAfterTheWait) {
  std::mutex mutex;
  {
    std::unique_lock lock(mutex, std::defer_lock);
    EXPECT_TRUE(Posix::LockWithin(lock, 0ns));
    EXPECT_TRUE(lock.owns_lock());
  }
  std::promise<void> held;
  std::promise<void> release;
  std::thread holder([&] {
    const std::lock_guard guard(mutex);
    held.set_value();
    release.get_future().wait();
  });
  // Without this wait the main thread could get the mutex first.
  held.get_future().wait();
  std::unique_lock lock(mutex, std::defer_lock);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(Posix::LockWithin(lock, 2ms));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 2ms);
  EXPECT_FALSE(lock.owns_lock());
  release.set_value();
  holder.join();
  // The join ensures the guard is gone, so zero wait suffices.
  EXPECT_TRUE(Posix::LockWithin(lock, 0ns));
}

}  // namespace
