// How much of the directories' records the readers hold: a buffer per
// reader, and a few more among them to keep a large listing whole for the
// walk's second pass over the directory. The fault tests read these through
// tests/faults/LayerLimits.cpp.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace Posix {

/// Room for the listing of a directory of some 6,000 entries in one read. A
/// smaller directory leaves most of the buffer untouched, and so not in
/// memory.
inline constexpr std::size_t kRecordBufferSize = 256 * 1024;

/// Buffers that the readers together hold beyond one each, to keep larger
/// listings whole: 4 MiB, a directory of some 100,000 entries. A larger one
/// is read twice, in a buffer at a time.
inline constexpr std::size_t kMostExtraBuffers = 16;

/// Bytes of whole listings that readers keep after their descriptors were
/// given up, to go on over them without reopening their directories: a
/// walk deeper than the open-file limit keeps one a level below the limit.
/// A chain of directories of a few entries keeps some 80 bytes a level, so
/// this covers a chain of 200,000 with room to spare; past it a reader lets
/// its listing go with its descriptor and reads its directory again.
inline constexpr std::size_t kMostKeptWithoutDescriptor = 16 * 1024 * 1024;

/// The buffers that the readers of one walk share. They outlive their
/// readers: a walk opens and closes a search in every directory, and malloc
/// hands a block this large back to the system when it is freed, only to
/// ask for it again for the next search.
class RecordBuffers {
 public:
  RecordBuffers() = default;
  RecordBuffers(const RecordBuffers&) = delete;
  RecordBuffers& operator=(const RecordBuffers&) = delete;

  /// A buffer of kRecordBufferSize bytes, one kept free if there is one.
  std::unique_ptr<std::byte[]> Take();
  /// Keeps a buffer that Take gave, for the next Take; frees it when
  /// enough are kept.
  void Give(std::unique_ptr<std::byte[]> buffer) noexcept;

  /// The buffers that the readers hold between them beyond one each, which
  /// they bound by kMostExtraBuffers as they add buffers and let them go.
  std::size_t extra = 0;
  /// The bytes of the listings kept without a descriptor, which they bound
  /// by kMostKeptWithoutDescriptor.
  std::size_t keptWithoutDescriptor = 0;

 private:
  // 2 MiB at most lies idle: enough for a walk that comes back up a few
  // levels and goes down again, or a large listing that lets go of its
  // buffers before the next search takes some, to take them back rather
  // than allocate; more would keep idle what one large directory once took.
  static constexpr std::size_t kKept = 8;
  std::vector<std::unique_ptr<std::byte[]>> free_;
};

}  // namespace Posix
