// Every level of a recursive walk keeps its search open, so a tree deeper
// than the limit of open files runs out of descriptors, and so do the calls
// that need one deep in it (the owner lookup opens the user database).
// When a call fails for that reason, the read-ahead ends first (its workers
// hold up to half the limit); after that, the least recently used of the
// walk's own descriptors is given up: a search keeps its position and its
// directory's identity and reopens on its next step, the current
// directory's kept descriptor only costs its next search an open.

#include "win32/posix/DescriptorCache.h"

void Posix::DescriptorCache::Unlink(CachedDescriptor& held) noexcept {
  (held.older_ != nullptr ? held.older_->newer_ : oldest_) = held.newer_;
  (held.newer_ != nullptr ? held.newer_->older_ : newest_) = held.older_;
  held.newer_ = nullptr;
  held.older_ = nullptr;
  held.cached_ = false;
}

void Posix::DescriptorCache::Use(CachedDescriptor& held) noexcept {
  if (newest_ == &held) return;
  if (held.cached_) Unlink(held);
  held.older_ = newest_;
  (newest_ != nullptr ? newest_->newer_ : oldest_) = &held;
  newest_ = &held;
  held.cached_ = true;
}

void Posix::DescriptorCache::Forget(CachedDescriptor& held) noexcept {
  if (held.cached_) Unlink(held);
}

bool Posix::DescriptorCache::GiveUpOne(const CachedDescriptor* keep) noexcept {
  if (first_ != nullptr && first_->GiveUp()) return true;
  CachedDescriptor* held = oldest_;
  while (held != nullptr) {
    CachedDescriptor* const newer = held->newer_;
    if (held != keep) {
      if (held->GiveUp()) {
        Unlink(*held);
        return true;
      }
      Unlink(*held);
    }
    held = newer;
  }
  return false;
}
