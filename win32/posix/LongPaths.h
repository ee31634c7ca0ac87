// Directories whose paths are longer than the kernel walks in one call.
#pragma once

#include <sys/stat.h>

#include <string_view>

namespace Posix {

/// A relative path starts from the directory `from`, a descriptor of one or
/// AT_FDCWD.

/// Opens the directory `path`, of any length, as an O_PATH descriptor: one
/// that can be entered and walked from but not read, and that needs the
/// same search permission as changing into the directory. `lastFlags` are
/// added for the last piece (O_NOFOLLOW). -1 with errno set on failure.
int OpenDirectoryPath(int from, std::string_view path, int lastFlags);

/// lstat of a path of any length: 0, or -1 with errno set.
int LstatPath(int from, std::string_view path, struct stat* status);

}  // namespace Posix
