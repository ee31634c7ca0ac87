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
//
// The test makes both entries; the hook only renames them. Only the walk's
// reads count, made on the main thread: the read-ahead's workers read the
// same directories on threads of their own.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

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

// Whether the records hold `name` as a directory.
bool ListsDirectory(const std::byte* records, std::size_t size, const std::string& name) {
  for (std::size_t at = 0; at < size;) {
    unsigned short length;
    std::memcpy(&length, records + at + offsetof(dirent64, d_reclen), sizeof length);
    unsigned char type;
    std::memcpy(&type, records + at + offsetof(dirent64, d_type), sizeof type);
    const char* entry = reinterpret_cast<const char*>(records + at + offsetof(dirent64, d_name));
    if (type == DT_DIR && name == entry) return true;
    at += length;
  }
  return false;
}

void SwapOnce(int fd, const void* records, ssize_t got) {
  static bool done = false;
  const char* swap = std::getenv("TVX_HOOK_SWAP");
  const char* swapIn = std::getenv("TVX_HOOK_SWAP_IN");
  if (done || swap == nullptr || swapIn == nullptr || got <= 0) return;
  const std::string path(swap);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  if (const char* after = std::getenv("TVX_HOOK_SWAP_AFTER")) {
    if (!SameDirectory(fd, after)) return;
  } else if (!ListsDirectory(static_cast<const std::byte*>(records), static_cast<std::size_t>(got),
                             path.substr(slash + 1)) ||
             !SameDirectory(fd, slash == 0 ? "/" : path.substr(0, slash))) {
    return;
  }
  done = true;
  if (rename(swap, (path + ".was").c_str()) != 0 || rename(swapIn, swap) != 0) {
    std::perror("read hook: swap");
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
  }
  return got;
}

extern "C" int fstatfs(int fd, struct statfs* buffer) {
  static const auto real = reinterpret_cast<FStatFs>(dlsym(RTLD_NEXT, "fstatfs"));
  const int done = real(fd, buffer);
  if (done == 0 && std::getenv("TVX_HOOK_INEXACT") != nullptr) buffer->f_type = kFuseType;
  return done;
}
