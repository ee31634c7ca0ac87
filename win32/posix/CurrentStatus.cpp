/*
 * Keeps one stat of the current directory with the clock reading that preceded it, so that a check
 * reuses it unless it predates the listing.
 */
#include "win32/posix/CurrentStatus.h"

#include <fcntl.h>

#include <optional>

namespace {

// The last stat of the current directory, until it changes.
std::optional<Posix::TimedStatus> current;

timespec SteadyNow() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

}  // namespace

bool Posix::TimedFstat(int fd, TimedStatus& taken) noexcept {
  // Read after the stat, the clock could date it later than a change it missed.
  taken.before = SteadyNow();
  return fstat(fd, &taken.status) == 0;
}

bool Posix::TimedStat(const char* path, TimedStatus& taken) noexcept {
  taken.before = SteadyNow();
  return fstatat(AT_FDCWD, path, &taken.status, 0) == 0;
}

void Posix::NoteCurrentStatus(const TimedStatus& taken) noexcept { current = taken; }

// Runs before the new directory's stat is noted, or it would discard that one.
void Posix::ForgetCurrentStatus() noexcept { current.reset(); }

bool Posix::StatCurrentDirectorySince(const ListingStart& since, struct stat& status) noexcept {
  if (!current || Posix::Before(current->before, since.steady)) {
    // A local, so a failed stat leaves the kept one untouched.
    TimedStatus taken;
    if (!TimedStat(".", taken)) return false;
    current = taken;
  }
  status = current->status;
  return true;
}
