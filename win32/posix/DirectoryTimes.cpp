#include "win32/posix/DirectoryTimes.h"

#include <sys/statfs.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Local file systems that set a directory's times whenever one of its
// entries comes or goes. Pseudo file systems such as /proc do not (its
// directories come and go with processes), and network file systems show
// times that a cache of attributes may hold back.
bool KeepsDirectoryTimes(long type) {
  switch (type) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
      return true;
    default: return false;
  }
}

// A walk meets few devices; each is asked for its file system once.
bool DeviceKeepsDirectoryTimes(const char* path, dev_t device) {
  static std::vector<std::pair<dev_t, bool>> known;
  const auto it = std::find_if(known.begin(), known.end(),
                               [device](const auto& entry) { return entry.first == device; });
  if (it != known.end()) return it->second;
  struct statfs system;
  if (statfs(path, &system) != 0) return false;
  const bool keeps = KeepsDirectoryTimes(static_cast<long>(system.f_type));
  known.emplace_back(device, keeps);
  return keeps;
}

// Some file systems keep times in whole seconds, and the time a change is
// given lags the clock by up to one tick: a change made after the listing
// began is given a time less than this much before that moment.
constexpr time_t kTimeSteps = 2;

bool OlderThanSteps(const timespec& time, const timespec& listingStart) {
  const time_t limit = listingStart.tv_sec - kTimeSteps;
  return time.tv_sec < limit || (time.tv_sec == limit && time.tv_nsec < listingStart.tv_nsec);
}

std::int64_t Nanoseconds(const timespec& time) {
  return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

// Slewing moves both clocks alike; only setting the time of day moves one
// against the other. Steps smaller than this fall within kTimeSteps.
constexpr std::int64_t kClockStepNanoseconds = 500'000'000;

bool ClockNotSetSince(const Posix::ListingStart& listingStart) {
  const Posix::ListingStart now = Posix::StartListing();
  const std::int64_t then = Nanoseconds(listingStart.wall) - Nanoseconds(listingStart.steady);
  const std::int64_t since = Nanoseconds(now.wall) - Nanoseconds(now.steady);
  return since - then < kClockStepNanoseconds && then - since < kClockStepNanoseconds;
}

}  // namespace

Posix::ListingStart Posix::StartListing() noexcept {
  ListingStart now;
  clock_gettime(CLOCK_REALTIME, &now.wall);
  clock_gettime(CLOCK_MONOTONIC, &now.steady);
  return now;
}

bool Posix::UnchangedSince(const char* path, const struct stat& status,
                           const ListingStart& listingStart) {
  return S_ISDIR(status.st_mode) && OlderThanSteps(status.st_ctim, listingStart.wall) &&
         OlderThanSteps(status.st_mtim, listingStart.wall) && ClockNotSetSince(listingStart) &&
         DeviceKeepsDirectoryTimes(path, status.st_dev);
}
