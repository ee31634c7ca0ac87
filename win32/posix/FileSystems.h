// Which file systems' directories tell exactly what they hold.
#pragma once

#include <sys/types.h>

namespace Posix {

/// True for the local file systems whose directories are exact: every
/// record of a listing carries the inode of its entry, and creating,
/// removing or renaming an entry sets the directory's times. `fd` is a
/// descriptor on `device`, asked for its file system the first time the
/// device is met.
bool IsExactFileSystem(int fd, dev_t device);

}  // namespace Posix
