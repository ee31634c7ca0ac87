// The last stat the walk took of the current directory, for the checks
// that a listing of it is still current: each needs a stat taken since the
// listing began, and the step into a directory and the step back up to it
// take one anyway, so a check that comes after them asks the system again
// only when that stat is older than the listing (CurrentStatus.cpp).
#pragma once

#include <sys/stat.h>
#include <time.h>

#include "win32/posix/DirectoryTimes.h"

namespace Posix {

/// A stat, and a moment of the steady clock read just before it was taken:
/// the stat shows the file as it was at that moment or later.
struct TimedStatus {
  struct stat status {};
  timespec before{};
};

/// fstat, timed; false, errno set, when it fails.
bool TimedFstat(int fd, TimedStatus& taken) noexcept;
/// fstatat(AT_FDCWD, path, 0), timed; false, errno set, when it fails.
bool TimedStat(const char* path, TimedStatus& taken) noexcept;

/// Keeps `taken`, a stat of the directory that is now the current one.
void NoteCurrentStatus(const TimedStatus& taken) noexcept;
/// Forgets the stat kept: the current directory has changed.
void ForgetCurrentStatus() noexcept;

/// A stat of the current directory taken no earlier than `since`: the one
/// kept when it is that recent, else one of "." taken now, and kept. False,
/// errno set, when the stat fails.
bool StatCurrentDirectorySince(const ListingStart& since, struct stat& status) noexcept;

}  // namespace Posix
