// The descriptor budget: how directory searches share the process's limit
// of open files (DescriptorBudget.cpp).
#pragma once

#include "win32/posix/Windows.h"

#include <cerrno>

namespace Posix {

struct Search;

/// Enters a new search in the list of those that hold a descriptor, or takes
/// it out as it goes (Search's constructor and destructor).
void JoinBudget(Search& search) noexcept;
void LeaveBudget(Search& search) noexcept;

/// Marks the search as used now: the least recently used give up first.
void Touch(Search& search) noexcept;

/// Frees one descriptor, for a call that failed because the process has
/// none left: the read-ahead's, then that of the current directory kept
/// for its next search, then the parked listing's, then that of a
/// search other than `keep` that has delivered everything, else the least
/// recently used other search is suspended, to reopen on its next step.
/// False when nothing held one that could be freed.
bool ReleaseDescriptor(const Search* keep = nullptr);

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

/// Reopens a suspended search where it stopped: ERROR_SUCCESS, or the error
/// that ends it when its directory cannot be reopened (ERROR_NO_MORE_FILES
/// when it is another directory now).
DWORD Resume(Search& search);

}  // namespace Posix
