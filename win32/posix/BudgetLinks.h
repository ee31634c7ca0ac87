// The descriptor budget's part of a directory search (Search.h), which only
// the budget reads and writes (DescriptorBudget.cpp). It stands apart from
// DescriptorBudget.h because the budget works on whole searches: the search
// that holds this part stands below the budget, not beside it.
#pragma once

#include <string>

namespace Posix {

struct Search;

struct BudgetLinks {
  Search* previous = nullptr;  // the searches that may hold a descriptor
  Search* following = nullptr;
  bool inBudget = false;
  bool suspendable = true;
  // Reopened after a suspension. Its descriptor may stand where the file
  // system's end of a listing is, from which ext4 reads nothing even once
  // sought back to the start: it is not read again from there.
  bool resumed = false;
  std::string path;  // the directory searched, when it is not the current one
};

}  // namespace Posix
