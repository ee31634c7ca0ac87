// The copy of a directory's records that a worker of the read-ahead files,
// for the walk to go over instead of reading the directory itself: the
// worker's CopyingReader makes it.
#pragma once

#include <cstddef>
#include <memory>

#include "win32/posix/Descriptor.h"
#include "win32/posix/DirectoryTimes.h"

namespace Posix {

/// Every record of a directory, as getdents64 gave them from its start to
/// its end (the bytes it wrote, one read after another), read after
/// `start`; and, where the worker that read them keeps one for the walk,
/// a descriptor of that directory, for the walk to enter it by.
struct FiledListing {
  std::unique_ptr<std::byte[]> records;
  std::size_t size = 0;
  ListingStart start;
  Descriptor directory;
};

}  // namespace Posix
