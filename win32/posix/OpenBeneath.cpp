// openat2 with RESOLVE_NO_SYMLINKS does in one call what opening a path a
// name at a time with O_NOFOLLOW does in as many calls as it has names,
// and as many closes: a read-ahead job that opens a directory six levels
// down made twelve system calls for it. RESOLVE_BENEATH keeps the walk of
// the path below `at`, as names taken from listings always are.

#include "win32/posix/OpenBeneath.h"

#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// Set once the system has shown that it has no such call, or refuses it.
std::atomic<bool> unsupported{false};

bool ShowsNoSuchCall(int error) noexcept {
  // EINVAL: a kernel that knows the call but not one of its flags; EPERM:
  // a sandbox's filter.
  return error == ENOSYS || error == EPERM || error == EINVAL || error == E2BIG;
}

}  // namespace

int Posix::OpenBeneath(int at, const char* path, int flags, bool sameMount) noexcept {
  if (unsupported.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = static_cast<unsigned>(flags);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | (sameMount ? RESOLVE_NO_XDEV : 0);
  const long fd = syscall(SYS_openat2, at, path, &how, sizeof how);
  if (fd < 0 && ShowsNoSuchCall(errno)) {
    unsupported.store(true, std::memory_order_relaxed);
    errno = ENOSYS;
  }
  return static_cast<int>(fd);
}
