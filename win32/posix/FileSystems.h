// Which file systems' directories tell exactly what they hold.
#pragma once

#include <sys/types.h>

#include <array>

namespace Posix {

/// The statfs f_type of the exact file systems: ext2, ext3 and ext4 (one
/// type), xfs, btrfs, tmpfs and f2fs.
inline constexpr std::array<long, 5> kExactFileSystemTypes = {0xEF53, 0x58465342, 0x9123683E,
                                                              0x01021994, 0xF2F52010};

/// True for the local file systems whose directories are exact: every
/// record of a listing carries the inode of its entry, and creating,
/// removing or renaming an entry sets the directory's times. `fd` is a
/// descriptor on `device`, asked for its file system the first time the
/// device is met.
bool IsExactFileSystem(int fd, dev_t device);

}  // namespace Posix
