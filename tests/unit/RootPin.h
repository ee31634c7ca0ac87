// The pins that the stat store's tests hand it: descriptors of "/".
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "win32/posix/Descriptor.h"

namespace unit {

/// A descriptor of "/", to hold a directory by.
inline Posix::Descriptor Pin() {
  Posix::Descriptor fd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  EXPECT_TRUE(fd.open());
  return fd;
}

/// Whether `fd` is still a pin of "/". Its number alone cannot tell: once
/// closed it is given again to the next file another thread opens (a
/// read-ahead worker left by an earlier test).
inline bool IsOpen(int fd) {
  struct stat held;
  struct stat root;
  return fstat(fd, &held) == 0 && stat("/", &root) == 0 && held.st_dev == root.st_dev &&
         held.st_ino == root.st_ino;
}

}  // namespace unit
