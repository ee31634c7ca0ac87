// The pins that the stat store's tests hand it, descriptors of "/", and the
// listings they file with them.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

#include "win32/posix/Descriptor.h"
#include "win32/posix/DirectoryTimes.h"
#include "win32/posix/FiledListing.h"
#include "win32/posix/Identity.h"
#include "win32/posix/MetadataStore.h"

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

/// Files a listing of `bytes` bytes, each `mark`, read after `start`, under
/// `identity` with `pin`, as a worker files one, with `directory`, a
/// descriptor to enter it by (or none): true when the store took the
/// listing and the pin.
inline bool FileListing(Posix::MetadataStore& store, const Posix::Identity& identity,
                        std::string_view place, Posix::Descriptor& pin, std::size_t bytes,
                        const Posix::ListingStart& start, std::byte mark = {},
                        Posix::Descriptor directory = Posix::Descriptor()) {
  auto records = std::make_unique<std::byte[]>(bytes);
  std::fill_n(records.get(), bytes, mark);
  Posix::FiledListing listing{std::move(records), bytes, start, std::move(directory)};
  return store.FileListing(identity, place, pin, listing);
}

}  // namespace unit
