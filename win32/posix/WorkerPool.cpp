#include "win32/posix/WorkerPool.h"

#include <pthread.h>
#include <signal.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

namespace {

using Work = std::function<void()>;

void* Run(void* work) {
  const std::unique_ptr<Work> own(static_cast<Work*>(work));
  (*own)();
  return nullptr;
}

// The attributes of a detached thread with a stack of its own size, for as
// long as it lives.
class DetachedAttributes {
 public:
  explicit DetachedAttributes(std::size_t stackBytes) noexcept
      : made_(pthread_attr_init(&attributes_) == 0) {
    if (!made_) return;
    pthread_attr_setstacksize(&attributes_, stackBytes);
    pthread_attr_setdetachstate(&attributes_, PTHREAD_CREATE_DETACHED);
  }
  DetachedAttributes(const DetachedAttributes&) = delete;
  DetachedAttributes& operator=(const DetachedAttributes&) = delete;
  ~DetachedAttributes() {
    if (made_) pthread_attr_destroy(&attributes_);
  }
  bool made() const noexcept { return made_; }
  const pthread_attr_t* get() const noexcept { return &attributes_; }

 private:
  pthread_attr_t attributes_;
  const bool made_;
};

// Blocks every signal in this thread, for as long as it lives: the threads
// it starts meanwhile inherit that mask.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() noexcept {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before_);
  }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;
  ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

}  // namespace

unsigned Posix::StartDetached(unsigned count, std::size_t stackBytes,
                              const std::function<void()>& work) noexcept {
  const DetachedAttributes attributes(stackBytes);
  if (!attributes.made()) return 0;
  const AllSignalsBlocked blocked;
  unsigned started = 0;
  try {
    for (; started < count; ++started) {
      auto copy = std::make_unique<Work>(work);
      pthread_t thread;
      if (pthread_create(&thread, attributes.get(), Run, copy.get()) != 0) break;
      static_cast<void>(copy.release());  // the thread's from here on
    }
  } catch (const std::exception&) {
    // No memory for one more copy: the threads started so far go on.
  }
  return started;
}
