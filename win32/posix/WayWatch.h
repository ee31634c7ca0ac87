// Watches on the directories of a deep walk's way down (WayWatch.cpp).
#pragma once

#include <string>

#include "win32/posix/Identity.h"

namespace Posix {

/// A watch on one directory, or none (-1).
using Watch = int;

/// Watches the current directory for being moved or removed; -1 when it
/// cannot be watched (past the system's limit of watches).
Watch WatchCurrentDirectory() noexcept;

/// Watches the directory that `path` names; when that is not the directory
/// of `identity`, the next WayMoved answers true.
Watch WatchPath(const std::string& path, const Identity& identity) noexcept;

/// Ends a watch; -1 is none.
void Unwatch(Watch watch) noexcept;

/// Whether a watched directory was moved or removed since the last call:
/// then only walking the whole path again tells whether it still names the
/// current directory.
bool WayMoved() noexcept;

}  // namespace Posix
