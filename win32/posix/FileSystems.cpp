// Pseudo file systems such as /proc are not exact (their directories come
// and go with processes, and keep no times for it); network file systems
// show times that a cache of attributes may hold back; overlay and FUSE
// file systems may give a record an inode other than the one a stat of the
// entry gives. A directory's records and times prove something only on the
// local file systems named here.

#include "win32/posix/FileSystems.h"

#include <sys/statfs.h>

#include <algorithm>
#include <utility>
#include <vector>

bool Posix::IsExactFileSystem(int fd, dev_t device) {
  // A walk meets few devices; each is asked for its file system once.
  static std::vector<std::pair<dev_t, bool>> known;
  const auto it = std::find_if(known.begin(), known.end(),
                               [device](const auto& entry) { return entry.first == device; });
  if (it != known.end()) return it->second;
  struct statfs system;
  if (fstatfs(fd, &system) != 0) return false;
  const long type = static_cast<long>(system.f_type);
  const bool exact = std::ranges::find(kExactFileSystemTypes, type) != kExactFileSystemTypes.end();
  known.emplace_back(device, exact);
  return exact;
}
