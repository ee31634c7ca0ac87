/*
 * Checks how a directory is divided into slices for listing. SliceCount picks a number from size
 * and indexing, SliceStart turns a slice's index into a directory position, and SlicesOf answers
 * for an open descriptor. The first two are tested on plain numbers, the last on a real directory.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>

#include "tests/unit/Fixtures.h"
#include "win32/posix/Descriptor.h"
#include "win32/posix/HashSlices.h"

namespace {

using Posix::kMostSlices;
using Posix::kSliceBytes;

TEST(HashSlices, OnlyALargeHashIndexedDirectoryIsCut) {
  struct Case {
    off_t bytes;
    bool hashIndexed;
    std::uint32_t slices;
  };
  // The count is the size divided by kSliceBytes, rounded down and held between 1 and kMostSlices:
  // five and a half slices' worth gives 5.
  const Case cases[] = {
      {4096, true, 1},
      {2 * kSliceBytes - 1, true, 1},
      {2 * kSliceBytes, true, 2},
      {5 * kSliceBytes + kSliceBytes / 2, true, 5},
      {kMostSlices * kSliceBytes, true, kMostSlices},
      {off_t{1} << 40, true, kMostSlices},
      {off_t{1} << 40, false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Posix::SliceCount(c.bytes, c.hashIndexed), c.slices)
        << c.bytes << " bytes, hash-indexed " << c.hashIndexed;
  }
}

// A position's upper half is a name's hash of 31 bits: the slices start at
// equal steps through it, the first at the directory's start.
TEST(HashSlices, SlicesShareTheHashesEvenly) {
  for (const std::uint32_t slices : {2u, 3u, 7u, kMostSlices}) {
    EXPECT_EQ(Posix::SliceStart(0, slices), 0) << slices;
    // Rounded down: 3 slices give a step of 715827882, and the check below lets a gap exceed it
    // but not fall short.
    const std::int64_t step = (std::int64_t{1} << 31) / slices;
    for (std::uint32_t slice = 1; slice < slices; ++slice) {
      const off_t start = Posix::SliceStart(slice, slices);
      EXPECT_EQ(start & 0xFFFFFFFF, 0) << slice << " of " << slices;
      const std::int64_t hash = start >> 32;
      EXPECT_GT(hash, (Posix::SliceStart(slice - 1, slices) >> 32) + step - 1);
      EXPECT_LT(hash, std::int64_t{1} << 31);
    }
  }
}

TEST(HashSlices, ASmallDirectoryIsListedWhole) {
  const unit::TempDir dir;
  const Posix::Descriptor fd(open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(fd.open());
  EXPECT_EQ(Posix::SlicesOf(fd.get()), 1u);
  // An invalid descriptor also counts as one slice.
  EXPECT_EQ(Posix::SlicesOf(-1), 1u);
}

}  // namespace
