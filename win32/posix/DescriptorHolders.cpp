// The holders join as the program starts (a registration object in each
// holder's file, constructed with the other objects of static storage, in
// whatever order they come) and leave as it ends. The process's list is
// constant-initialized and has no destructor, so it is there for every one
// of them.

#include "win32/posix/DescriptorHolders.h"

namespace {

// The process's holders: joined and left by the holders' registration
// objects, asked by ReleaseDescriptor on the walk's one thread.
constinit Posix::DescriptorHolders processHolders;

}  // namespace

Posix::DescriptorHolders& Posix::ProcessHolders() noexcept { return processHolders; }

Posix::DescriptorHolder::DescriptorHolder(ReleaseOrder order, Release release,
                                          DescriptorHolders& holders) noexcept
    : holders_(holders), order_(order), release_(release) {
  holders_.Join(*this);
}

Posix::DescriptorHolder::~DescriptorHolder() { holders_.Leave(*this); }

void Posix::DescriptorHolders::Join(DescriptorHolder& holder) noexcept {
  DescriptorHolder** at = &first_;
  while (*at != nullptr && (*at)->order_ <= holder.order_) at = &(*at)->next_;
  holder.next_ = *at;
  *at = &holder;
}

void Posix::DescriptorHolders::Leave(const DescriptorHolder& holder) noexcept {
  DescriptorHolder** at = &first_;
  while (*at != nullptr && *at != &holder) at = &(*at)->next_;
  if (*at != nullptr) *at = holder.next_;
}

bool Posix::DescriptorHolders::ReleaseOne(const Search* keep) const noexcept {
  for (const DescriptorHolder* holder = first_; holder != nullptr; holder = holder->next_) {
    if (holder->release_(keep)) return true;
  }
  return false;
}

bool Posix::ReleaseDescriptor(const Search* keep) noexcept {
  return processHolders.ReleaseOne(keep);
}
