// The descriptor budget: how directory searches share the process's limit
// of open files (DescriptorBudget.cpp). The searches are the last of the
// descriptor holders to give one up, and every open within the budget goes
// through the holders (DescriptorHolders.h).
#pragma once

#include "win32/posix/DescriptorHolders.h"
#include "win32/posix/Identity.h"
#include "win32/posix/Windows.h"

namespace Posix {

struct Search;

/// Enters a new search in the list of those that hold a descriptor, or takes
/// it out as it goes (Search's constructor and destructor).
void JoinBudget(Search& search) noexcept;
void LeaveBudget(Search& search) noexcept;

/// Marks the search as used now: the least recently used give up first.
void Touch(Search& search) noexcept;

/// A descriptor of `directory` that one of the most recently used searches
/// holds open, or -1. It stays that search's, open until the search takes
/// its next step or goes; a walk that comes back up finds the search it went
/// down from among the first few.
int DescriptorOfRecentSearch(const Identity& directory) noexcept;

/// Reopens a suspended search where it stopped: ERROR_SUCCESS, or the error
/// that ends it when its directory cannot be reopened (ERROR_NO_MORE_FILES
/// when it is another directory now).
DWORD Resume(Search& search);

}  // namespace Posix
