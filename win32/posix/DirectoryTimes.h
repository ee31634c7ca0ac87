// What a directory's times tell about a listing of it read earlier.
//
// Creating, removing or renaming an entry sets the directory's change time
// (ctime), which no call can set back, and its modification time. When both
// are older than the moment a listing was begun, by more than the steps in
// which the file system keeps and advances them, nothing has come or gone
// since: the listing is still the directory's.
#pragma once

#include <sys/stat.h>
#include <time.h>

namespace posix {

/// The moment to take just before a directory is read.
timespec ListingStart() noexcept;

/// True when `status`, a stat of the directory `path` taken now, shows that
/// no entry of it was created, removed or renamed since `listingStart`, on a
/// file system that sets a directory's times on every such change.
bool UnchangedSince(const char* path, const struct stat& status, const timespec& listingStart);

}  // namespace posix
