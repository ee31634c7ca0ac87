#include "win32/posix/DirectoryStamp.h"

#include <sys/statfs.h>
#include <time.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Local file systems that update a directory's times whenever one of its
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

// A walk meets few devices; each is asked about its file system once.
bool DeviceKeepsDirectoryTimes(int fd, dev_t device) {
  static std::vector<std::pair<dev_t, bool>> known;
  const auto it = std::find_if(known.begin(), known.end(),
                               [device](const auto& entry) { return entry.first == device; });
  if (it != known.end()) return it->second;
  struct statfs system;
  if (fstatfs(fd, &system) != 0) return false;
  const bool keeps = KeepsDirectoryTimes(static_cast<long>(system.f_type));
  known.emplace_back(device, keeps);
  return keeps;
}

// Some file systems keep times in whole seconds, and a file's times lag the
// clock by up to one tick: a change made after the stamp shows in the times
// for certain only when the times stamped are older than that.
constexpr time_t kSettledSeconds = 2;

bool Settled(const timespec& time) {
  timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  return time.tv_sec + kSettledSeconds < now.tv_sec;
}

bool Equal(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::optional<posix::DirectoryStamp> posix::StampDirectory(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
  if (!Settled(status.st_ctim) || !Settled(status.st_mtim)) return std::nullopt;
  if (!DeviceKeepsDirectoryTimes(fd, status.st_dev)) return std::nullopt;
  return DirectoryStamp{status.st_dev,  status.st_ino,  status.st_nlink,
                        status.st_size, status.st_mtim, status.st_ctim};
}

bool posix::Unchanged(const DirectoryStamp& stamp, const struct stat& status) noexcept {
  return status.st_dev == stamp.device && status.st_ino == stamp.inode &&
         status.st_nlink == stamp.links && status.st_size == stamp.size &&
         Equal(status.st_mtim, stamp.modified) && Equal(status.st_ctim, stamp.changed);
}
