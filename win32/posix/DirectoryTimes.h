// What a directory's times tell about a listing of it read earlier, and on
// which file systems they tell it (DirectoryTimes.cpp).
//
// Creating, removing or renaming an entry sets the directory's change time
// (ctime), which no call can set back, and its modification time. When both
// are older than the moment a listing was begun, by more than the steps in
// which the file system keeps and advances them, nothing has come or gone
// since: the listing is still the directory's. That holds while the clock
// runs on; a clock set back in the meantime could give a later change an
// older time, so such a step makes every listing read before it doubtful.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <array>

namespace Posix {

/// The statfs f_type of the exact file systems: ext2, ext3 and ext4 (one
/// type), xfs, btrfs, tmpfs and f2fs.
inline constexpr std::array<long, 5> kExactFileSystemTypes = {0xEF53, 0x58465342, 0x9123683E,
                                                              0x01021994, 0xF2F52010};

/// True for the local file systems whose directories are exact: every
/// record of a listing carries the inode of its entry, and creating,
/// removing or renaming an entry sets the directory's times. `fd` is a
/// descriptor on `device` (or AT_FDCWD), asked for its file system the first
/// time the device is met.
bool IsExactFileSystem(int fd, dev_t device);

/// Some file systems keep times in whole seconds, and the time a change is
/// given lags the clock by up to one tick: a change made after a listing
/// began is given a time less than this many seconds before that moment.
inline constexpr time_t kTimeSteps = 2;

/// The moment just before a directory is read, on two clocks: the time of
/// day, and the clock that cannot be set, whose distance from the time of
/// day changes only when that is set.
struct ListingStart {
  timespec wall{};
  timespec steady{};
};

/// Takes the moment to note just before a directory is read.
ListingStart StartListing() noexcept;

/// Whether the moment `a` comes before `b`, both of one clock.
inline bool Before(const timespec& a, const timespec& b) noexcept {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

/// True when `status`, a stat taken now of the directory that the
/// descriptor `directory` refers to, shows that no entry of it was created,
/// removed or renamed since `listingStart`, on a file system that sets a
/// directory's times on every such change.
bool UnchangedSince(int directory, const struct stat& status, const ListingStart& listingStart);

/// Whether a listing of the directory `directory`, or the stats of its
/// entries, read since `listingStart`, serve as what the walk would read of
/// it now; `status` is a stat of it taken since. Where directory times are
/// exact, only while they show no change since. Where they prove nothing
/// (FUSE, NFS, SMB, overlay), always: reading again would cost a file
/// system of the network a round trip more for each, and would be no more
/// current than what was read, since nothing proves either current. Both
/// tell what was true at a moment of the run, and an entry that stays as it
/// is for the whole run is in both alike.
bool ServesAsCurrent(int directory, const struct stat& status, const ListingStart& listingStart);

}  // namespace Posix
