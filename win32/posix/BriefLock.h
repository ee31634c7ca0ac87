// Taking a lock whose holders keep it only for a few steps in memory,
// without sleeping on it: the walk's way into the workers' store
// (TreeReadAhead.cpp), where a wait of a few microseconds spares the walk a
// listing or a stat of its own, and a holder that lost its processor
// costs it no more than that.
#pragma once

#include <chrono>
#include <mutex>

namespace Posix {

/// Tells the processor that this thread is spinning on a lock, so that it
/// gives the core's other thread its turn and does not flood the lock's
/// cache line with tries.
inline void RelaxWhileSpinning() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

/// Takes the mutex of `lock`, which holds none, if it comes free within
/// `wait`, trying again and again without sleeping; false when it did not.
inline bool LockWithin(std::unique_lock<std::mutex>& lock, std::chrono::nanoseconds wait) {
  if (lock.try_lock()) return true;
  const auto until = std::chrono::steady_clock::now() + wait;
  do {
    RelaxWhileSpinning();
    if (lock.try_lock()) return true;
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace Posix
