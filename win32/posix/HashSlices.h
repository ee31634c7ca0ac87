// A large hash-indexed directory listed in parts by several workers at
// once: cold, one reader waits for one block after another, while parts
// read side by side keep many reads in flight (HashSlices.cpp).
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "win32/posix/WorkerPool.h"

namespace Posix {

/// A hash-indexed directory of twice this many bytes or more is cut into
/// slices of this many: 64 KiB holds some 2,000 to 3,000 records of short
/// names, so that the open and the seek of a slice's own listing cost
/// little beside it.
constexpr off_t kSliceBytes = 64 * 1024;
/// Each of the read-ahead's workers has a slice to list and, as the first
/// ones end, another one.
constexpr std::uint32_t kMostSlices = 2 * kMostWorkers;

/// Where slice `slice` of `slices` begins: in a hash-indexed directory a
/// position is a name's hash (its upper 31 bits in the position's upper
/// half), so equal ranges of positions hold about as many names each, and
/// a reader that seeks to one lists the names from that hash on.
off_t SliceStart(std::uint32_t slice, std::uint32_t slices) noexcept;

/// How many slices a directory of `bytes` is worth listing in at once: one
/// unless it is large and `hashIndexed`.
std::uint32_t SliceCount(off_t bytes, bool hashIndexed) noexcept;

/// SliceCount of the open directory `directory`; one when it cannot tell.
std::uint32_t SlicesOf(int directory) noexcept;

}  // namespace Posix
