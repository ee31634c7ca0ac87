// Opening a path below a directory in one call that follows no symbolic
// link on the way (OpenBeneath.cpp).
#pragma once

namespace Posix {

/// Opens `path`, relative to the directory `at` and never above it,
/// through no symbolic link, its last name included; with `sameMount`,
/// through no mount point either. `flags` are open(2)'s. -1 with errno
/// set on failure, and ENOSYS when the system cannot walk a path so in
/// one call (before Linux 5.6, or under a sandbox that refuses the call):
/// the caller then opens it a name at a time, each in the one before.
int OpenBeneath(int at, const char* path, int flags, bool sameMount) noexcept;

}  // namespace Posix
