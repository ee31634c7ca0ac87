// What the directory search (Find.cpp) shares with the other calls of this
// layer.
#pragma once

#include <cstdint>

namespace Posix {

/// A number that changes whenever SetCurrentDirectoryA changes the current
/// directory (Files.cpp). A descriptor opened on "." is a descriptor of the
/// current directory for as long as this number stays the same.
std::uint64_t CurrentDirectoryGeneration() noexcept;

/// Makes an open directory search give its descriptor up for now, for a
/// call that failed because the process has no descriptor left (Find.cpp).
/// The search takes one back on its next step. False when no search holds
/// one.
bool ReleaseSearchDescriptor();

}  // namespace Posix
