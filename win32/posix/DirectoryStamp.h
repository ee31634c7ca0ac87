// Telling whether a directory's listing is still what it was.
//
// Creating, removing or renaming an entry sets the directory's change time
// (ctime), which no call can set back, and its modification time. A listing
// read after a stamp was taken is still the directory's listing when a
// later stamp is equal, provided the times the stamp holds are older than
// any change could be given: a change made in the same clock step as the
// stamp could leave the times as they were.
#pragma once

#include <sys/stat.h>

#include <optional>

namespace posix {

struct DirectoryStamp {
  dev_t device = 0;
  ino_t inode = 0;
  nlink_t links = 0;
  off_t size = 0;
  timespec modified = {};
  timespec changed = {};
};

/// The stamp of the open directory `fd`; nothing when its file system is not
/// one known to keep a directory's times on every change of its entries,
/// when its times are too recent to tell a later change by, or when it
/// cannot be read.
std::optional<DirectoryStamp> StampDirectory(int fd);

/// True when `status` (a stat of a directory taken now) shows the directory
/// that `stamp` was taken of, with no entry created, removed or renamed in
/// it since.
bool Unchanged(const DirectoryStamp& stamp, const struct stat& status) noexcept;

}  // namespace posix
