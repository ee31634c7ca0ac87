// Which directory a descriptor or a stat refers to.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace Posix {

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
};

inline Identity IdentityOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

inline bool SameIdentity(const Identity& identity, const struct stat& status) {
  return identity.device == status.st_dev && identity.inode == status.st_ino;
}

inline bool SameIdentity(const Identity& a, const Identity& b) noexcept {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace Posix
