// A directory's records and times prove something only on the local file
// systems named in DirectoryTimes.h: pseudo file systems such as /proc are
// not exact (their directories come and go with processes, and keep no
// times for it); network file systems show times that a cache of
// attributes may hold back; overlay and FUSE file systems may give a record
// an inode other than the one a stat of the entry gives.

#include "win32/posix/DirectoryTimes.h"

#include <fcntl.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

bool OlderThanSteps(const timespec& time, const timespec& listingStart) {
  // For a listing begun at 100.5 s the limit is 98: a change time of 98.4 s counts as older, 98.5
  // s does not.
  const time_t limit = listingStart.tv_sec - Posix::kTimeSteps;
  return time.tv_sec < limit || (time.tv_sec == limit && time.tv_nsec < listingStart.tv_nsec);
}

std::int64_t Nanoseconds(const timespec& time) {
  return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

// Slewing moves both clocks alike; only setting the time of day moves one
// against the other. Steps smaller than this fall within Posix::kTimeSteps.
constexpr std::int64_t kClockStepNanoseconds = 500'000'000;

bool ClockNotSetSince(const Posix::ListingStart& listingStart) {
  const Posix::ListingStart now = Posix::StartListing();
  const std::int64_t then = Nanoseconds(listingStart.wall) - Nanoseconds(listingStart.steady);
  const std::int64_t since = Nanoseconds(now.wall) - Nanoseconds(now.steady);
  // Both differences are tested because the clock may have been set either way: set back 10 s,
  // `then - since` is 10 s and the listing is doubted.
  return since - then < kClockStepNanoseconds && then - since < kClockStepNanoseconds;
}

}  // namespace

Posix::ListingStart Posix::StartListing() noexcept {
  ListingStart now;
  clock_gettime(CLOCK_REALTIME, &now.wall);
  clock_gettime(CLOCK_MONOTONIC, &now.steady);
  return now;
}

bool Posix::UnchangedSince(int directory, const struct stat& status,
                           const ListingStart& listingStart) {
  return S_ISDIR(status.st_mode) && OlderThanSteps(status.st_ctim, listingStart.wall) &&
         OlderThanSteps(status.st_mtim, listingStart.wall) && ClockNotSetSince(listingStart) &&
         IsExactFileSystem(directory, status.st_dev);
}

bool Posix::ServesAsCurrent(int directory, const struct stat& status,
                            const ListingStart& listingStart) {
  return !IsExactFileSystem(directory, status.st_dev) ||
         UnchangedSince(directory, status, listingStart);
}

bool Posix::IsExactFileSystem(int fd, dev_t device) {
  // A walk meets few devices; each is asked for its file system once.
  static std::vector<std::pair<dev_t, bool>> known;
  const auto it = std::find_if(known.begin(), known.end(),
                               [device](const auto& entry) { return entry.first == device; });
  if (it != known.end()) return it->second;
  struct statfs system;
  if ((fd == AT_FDCWD ? statfs(".", &system) : fstatfs(fd, &system)) != 0) return false;
  const long type = static_cast<long>(system.f_type);
  const bool exact = std::ranges::find(kExactFileSystemTypes, type) != kExactFileSystemTypes.end();
  known.emplace_back(device, exact);
  return exact;
}
