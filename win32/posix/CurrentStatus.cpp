/*
 * Keeps one timed stat in the walk's shared state and answers from it until a listing starts later
 * than that stat's time, when "." is looked at again.
 */
#include "win32/posix/CurrentStatus.h"

#include <fcntl.h>

#include <optional>

#include "win32/posix/Walk.h"

namespace {

std::optional<Posix::TimedStatus>& Current() noexcept { return Posix::TheWalk().here.status; }

timespec SteadyNow() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

}  // namespace

bool Posix::TimedFstat(int fd, TimedStatus& taken) noexcept {
  // Read after the stat, the clock could pass off an older stat as newer than a listing begun in
  // between.
  taken.before = SteadyNow();
  return fstat(fd, &taken.status) == 0;
}

bool Posix::TimedStat(const char* path, TimedStatus& taken) noexcept {
  taken.before = SteadyNow();
  return fstatat(AT_FDCWD, path, &taken.status, 0) == 0;
}

void Posix::NoteCurrentStatus(const TimedStatus& taken) noexcept { Current() = taken; }

void Posix::ForgetCurrentStatus() noexcept { Current().reset(); }

bool Posix::StatCurrentDirectorySince(const ListingStart& since, struct stat& status) noexcept {
  std::optional<TimedStatus>& current = Current();
  // For a listing begun at 10 s, a stat timed 9 s is retaken, while one timed 11 s serves.
  if (!current || Posix::Before(current->before, since.steady)) {
    TimedStatus taken;
    // On failure the older stat stays kept and `status` is left untouched.
    if (!TimedStat(".", taken)) return false;
    current = taken;
  }
  status = current->status;
  return true;
}
