// How much of the directories' records the readers hold: a buffer per
// reader, and a few more among them to keep a large listing whole for the
// walk's second pass over the directory. The fault tests read these through
// tests/faults/LayerLimits.cpp.
#pragma once

#include <cstddef>

namespace Posix {

/// Room for the listing of a directory of some 6,000 entries in one read. A
/// smaller directory leaves most of the buffer untouched, and so not in
/// memory.
inline constexpr std::size_t kRecordBufferSize = 256 * 1024;

/// Buffers that the readers together hold beyond one each, to keep larger
/// listings whole: 4 MiB, a directory of some 100,000 entries. A larger one
/// is read twice, in a buffer at a time.
inline constexpr std::size_t kMostExtraBuffers = 16;

}  // namespace Posix
