// The holders of descriptors that can give one up, for a call that found
// the process without any (DescriptorHolders.cpp). Each holder joins with a
// call that frees one of its descriptors, and the order in which they are
// asked is set here, at one place: the cheapest loss first.
#pragma once

#include <cerrno>

namespace Posix {

struct Search;

/// The order in which the holders are asked, by what giving one up costs.
enum class ReleaseOrder {
  kReadAhead,         // the read-ahead ends: less help, never another result
  kEnteredDirectory,  // the current directory's, kept for its next search: one open more
  kParkedListing,     // the listing kept for the second pass: the directory is read again
  kSearches,          // an open search is suspended: it reopens its directory on its next step
};

class DescriptorHolders;

/// The holders that ReleaseDescriptor asks.
DescriptorHolders& ProcessHolders() noexcept;

/// A holder's place in a list of holders, from its construction to its
/// destruction; a part of the layer joins by one of these beside the state
/// it frees.
class DescriptorHolder {
 public:
  /// Frees one of the holder's descriptors, but not that of `keep`, the
  /// search that the call short of a descriptor is made for; false when it
  /// freed none.
  using Release = bool (*)(const Search* keep) noexcept;

  DescriptorHolder(ReleaseOrder order, Release release,
                   DescriptorHolders& holders = ProcessHolders()) noexcept;
  DescriptorHolder(const DescriptorHolder&) = delete;
  DescriptorHolder& operator=(const DescriptorHolder&) = delete;
  ~DescriptorHolder();

 private:
  friend class DescriptorHolders;

  DescriptorHolders& holders_;
  ReleaseOrder order_;
  Release release_;
  DescriptorHolder* next_ = nullptr;
};

/// Holders in the order they are asked. The list is the holders' own links:
/// joining, leaving and asking allocate nothing, since the holders are
/// asked when the process may be short of memory as well.
class DescriptorHolders {
 public:
  constexpr DescriptorHolders() noexcept = default;
  DescriptorHolders(const DescriptorHolders&) = delete;
  DescriptorHolders& operator=(const DescriptorHolders&) = delete;

  /// Asks each holder in turn until one frees a descriptor; false when none
  /// did.
  bool ReleaseOne(const Search* keep) const noexcept;

 private:
  friend class DescriptorHolder;

  // After the holders of its order and those before it.
  void Join(DescriptorHolder& holder) noexcept;
  void Leave(const DescriptorHolder& holder) noexcept;

  DescriptorHolder* first_ = nullptr;
};

/// Frees one descriptor of the process's holders, for a call that failed
/// because the process has none left. False when nothing held one that
/// could be freed.
bool ReleaseDescriptor(const Search* keep = nullptr) noexcept;

/// Calls `open`, which returns a descriptor or -1 with errno set, again
/// while it fails for want of descriptors and ReleaseDescriptor frees one.
template <typename Open>
int OpenWithinBudget(Open open, const Search* keep = nullptr) {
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
