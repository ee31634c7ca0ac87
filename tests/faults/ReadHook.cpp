// An LD_PRELOAD library for the fault tests. tarvex reads every directory
// through getdents64; wrapping that call lets a test see each read and act
// at the moment a listing has been read, without a file system of its own;
// wrapping fstatfs makes a file system look like another kind.
//
//   TVX_HOOK_LOG=<file>     appends the size in bytes that each read gave,
//                           one line per read (0 at a directory's end)
//   TVX_HOOK_SWAP=<path>    once a read of its parent has given the
//   TVX_HOOK_SWAP_IN=<path> directory <path> as a directory record, renames
//                           <path> away to <path>.was and the entry
//                           TVX_HOOK_SWAP_IN into its place, before the
//                           read returns
//   TVX_HOOK_SWAP_AFTER=<dir> makes the swap happen once a read of <dir>
//                           has given records, instead: an ancestor of the
//                           directory being read swapped while the walk is
//                           below it; <dir> may also be given by its inode
//                           number alone (a path too long to stat)
//   TVX_HOOK_STALL_WORKERS=1 every read of a thread other than the main
//                           one never returns: the read-ahead's workers
//                           stuck in a file system that does not answer
//   TVX_HOOK_INEXACT=1      fstatfs gives every file system FUSE's type:
//                           one whose directory times prove nothing
//   TVX_HOOK_REMOVE=<path>  once a read of its parent has given <path>'s
//                           record, removes <path> before the read returns:
//                           an entry gone between the listing and the read
//                           of its owner; the first read counts, the walk's
//                           or a worker's
//   TVX_HOOK_LOCK=<dir>     once a read of <dir> has given records, takes
//                           the search permission of <dir> away before the
//                           read returns: the listing goes on, the stat of
//                           each entry is refused
//
// The test makes both entries; the hook only renames them. Only the walk's
// reads count, made on the main thread, unless told otherwise: the
// read-ahead's workers read the same directories on threads of their own.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using GetDents = ssize_t (*)(int, void*, size_t);
using FStatFs = int (*)(int, struct statfs*);

// FUSE_SUPER_MAGIC: a FUSE mount's directory times may be held back by the
// server's caches, so they prove nothing of its listings.
constexpr long kFuseType = 0x65735546;

GetDents RealGetDents() {
  static const auto real = reinterpret_cast<GetDents>(dlsym(RTLD_NEXT, "getdents64"));
  return real;
}

void Log(ssize_t got) {
  const char* log = std::getenv("TVX_HOOK_LOG");
  if (log == nullptr) return;
  const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = std::to_string(got) + "\n";
  if (write(fd, line.data(), line.size()) < 0) std::perror("read hook: log");
  close(fd);
}

bool SameDirectory(int fd, const std::string& path) {
  struct stat listed;
  if (fstat(fd, &listed) != 0) return false;
  if (!path.empty() && path.find_first_not_of("0123456789") == std::string::npos) {
    return listed.st_ino == std::stoull(path);
  }
  struct stat named;
  return stat(path.c_str(), &named) == 0 && listed.st_dev == named.st_dev &&
         listed.st_ino == named.st_ino;
}

// Whether the records hold `name`, as a directory when `directory`.
bool ListsName(const void* records, ssize_t got, const std::string& name, bool directory) {
  const auto* bytes = static_cast<const std::byte*>(records);
  for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
    unsigned short length;
    std::memcpy(&length, bytes + at + offsetof(dirent64, d_reclen), sizeof length);
    unsigned char type;
    std::memcpy(&type, bytes + at + offsetof(dirent64, d_type), sizeof type);
    const char* entry = reinterpret_cast<const char*>(bytes + at + offsetof(dirent64, d_name));
    if ((!directory || type == DT_DIR) && name == entry) return true;
    at += length;
  }
  return false;
}

// The directory part and the name of a path with a '/' in it.
bool SplitPath(const std::string& path, std::string& parent, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  parent = slash == 0 ? "/" : path.substr(0, slash);
  name = path.substr(slash + 1);
  return true;
}

void SwapOnce(int fd, const void* records, ssize_t got) {
  static bool done = false;
  const char* swap = std::getenv("TVX_HOOK_SWAP");
  const char* swapIn = std::getenv("TVX_HOOK_SWAP_IN");
  if (done || swap == nullptr || swapIn == nullptr || got <= 0) return;
  const std::string path(swap);
  std::string parent;
  std::string name;
  if (!SplitPath(path, parent, name)) return;
  if (const char* after = std::getenv("TVX_HOOK_SWAP_AFTER")) {
    if (!SameDirectory(fd, after)) return;
  } else if (!ListsName(records, got, name, true) || !SameDirectory(fd, parent)) {
    return;
  }
  done = true;
  if (rename(swap, (path + ".was").c_str()) != 0 || rename(swapIn, swap) != 0) {
    std::perror("read hook: swap");
  }
}

// Any thread's read may be the first: the flag is taken by one alone.
void RemoveOnce(int fd, const void* records, ssize_t got) {
  static std::atomic<bool> done = false;
  const char* remove = std::getenv("TVX_HOOK_REMOVE");
  if (remove == nullptr || got <= 0 || done.load()) return;
  std::string parent;
  std::string name;
  if (!SplitPath(remove, parent, name) || !ListsName(records, got, name, false) ||
      !SameDirectory(fd, parent) || done.exchange(true)) {
    return;
  }
  if (std::remove(remove) != 0) std::perror("read hook: remove");
}

void LockOnce(int fd, ssize_t got) {
  static bool done = false;
  const char* lock = std::getenv("TVX_HOOK_LOCK");
  if (done || lock == nullptr || got <= 0 || !SameDirectory(fd, lock)) return;
  done = true;
  struct stat status;
  if (fstat(fd, &status) != 0 || fchmod(fd, status.st_mode & 07666) != 0) {
    std::perror("read hook: lock");
  }
}

}  // namespace

extern "C" ssize_t getdents64(int fd, void* buffer, size_t size) {
  if (gettid() != getpid() && std::getenv("TVX_HOOK_STALL_WORKERS") != nullptr) {
    // The workers block every signal: this sleeps until the process ends.
    for (;;) pause();
  }
  const ssize_t got = RealGetDents()(fd, buffer, size);
  if (gettid() == getpid()) {
    Log(got);
    SwapOnce(fd, buffer, got);
    LockOnce(fd, got);
  }
  RemoveOnce(fd, buffer, got);
  return got;
}

extern "C" int fstatfs(int fd, struct statfs* buffer) {
  static const auto real = reinterpret_cast<FStatFs>(dlsym(RTLD_NEXT, "fstatfs"));
  const int done = real(fd, buffer);
  if (done == 0 && std::getenv("TVX_HOOK_INEXACT") != nullptr) buffer->f_type = kFuseType;
  return done;
}
