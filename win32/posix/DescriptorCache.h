// The walk's descriptors that it can give up, in one list from the most
// recently used to the least (DescriptorCache.cpp).
#pragma once

#include <cerrno>

namespace Posix {

/// One descriptor the walk holds and can give up, as a place in the cache:
/// a search's, the current directory's kept for its next search, the
/// read-ahead's (all of its workers' at once).
class CachedDescriptor {
 public:
  CachedDescriptor() = default;
  CachedDescriptor(const CachedDescriptor&) = delete;
  CachedDescriptor& operator=(const CachedDescriptor&) = delete;

  /// Closes the descriptor, for a call that found the process without one;
  /// false when it holds none that it can give up. What comes of it is the
  /// holder's: a search reopens on its next step.
  virtual bool GiveUp() noexcept = 0;

 protected:
  ~CachedDescriptor() = default;

 private:
  friend class DescriptorCache;

  CachedDescriptor* newer_ = nullptr;
  CachedDescriptor* older_ = nullptr;
  bool cached_ = false;
};

/// The walk's descriptors in the order of their use. A deep walk holds one
/// at every level, so the least recently used, given up first, is found at
/// the end at once however many there are; it is the level the walk comes
/// back to last. Allocates nothing: it is asked when the process may be
/// short of memory as well.
class DescriptorCache {
 public:
  constexpr DescriptorCache() noexcept = default;
  DescriptorCache(const DescriptorCache&) = delete;
  DescriptorCache& operator=(const DescriptorCache&) = delete;

  /// Puts `held` first: it was just used, or holds a descriptor anew.
  void Use(CachedDescriptor& held) noexcept;
  /// Takes `held` out: it goes.
  void Forget(CachedDescriptor& held) noexcept;
  /// `first` is asked before the others, whenever a descriptor is wanted:
  /// the read-ahead, whose loss costs less help and never another result.
  void AskFirst(CachedDescriptor* first) noexcept { first_ = first; }

  /// Gives up the least recently used descriptor other than `keep`'s that
  /// can be given up; false when none could. One that holds none is taken
  /// out, and comes back with its next use.
  bool GiveUpOne(const CachedDescriptor* keep) noexcept;

 private:
  void Unlink(CachedDescriptor& held) noexcept;

  CachedDescriptor* first_ = nullptr;
  CachedDescriptor* newest_ = nullptr;
  CachedDescriptor* oldest_ = nullptr;
};

/// Gives up one descriptor of the walk's cache, for a call that failed
/// because the process has none left (Walk.cpp). False when none could be.
bool ReleaseDescriptor(const CachedDescriptor* keep = nullptr) noexcept;

/// Calls `open`, which returns a descriptor or -1 with errno set, again
/// while it fails for want of descriptors and ReleaseDescriptor frees one.
template <typename Open>
int OpenWithinBudget(Open open, const CachedDescriptor* keep = nullptr) {
  for (;;) {
    const int fd = open();
    if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
    const int error = errno;
    const bool released = ReleaseDescriptor(keep);
    errno = error;
    if (!released) return -1;
  }
}

}  // namespace Posix
