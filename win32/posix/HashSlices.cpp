/*
 * Sizes up a directory from its length and index flag to choose how many parts to list it in, and
 * turns a part's number into a seek position.
 */
#include "win32/posix/HashSlices.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

off_t Posix::SliceStart(std::uint32_t slice, std::uint32_t slices) noexcept {
  // Slice 1 of 4 gives 2^29, then position 2^61; `slice` must stay below `slices`, or the shift
  // reaches the sign bit.
  return static_cast<off_t>(((std::uint64_t{slice} << 31) / slices) << 32);
}

std::uint32_t Posix::SliceCount(off_t bytes, bool hashIndexed) noexcept {
  if (!hashIndexed || bytes < 2 * kSliceBytes) return 1;
  return static_cast<std::uint32_t>(std::min<off_t>(bytes / kSliceBytes, kMostSlices));
}

std::uint32_t Posix::SlicesOf(int directory) noexcept {
  struct stat status;
  if (fstat(directory, &status) != 0 || status.st_size < 2 * kSliceBytes) return 1;
  int flags = 0;
  if (ioctl(directory, FS_IOC_GETFLAGS, &flags) != 0) return 1;
  return SliceCount(status.st_size, (flags & FS_INDEX_FL) != 0);
}
