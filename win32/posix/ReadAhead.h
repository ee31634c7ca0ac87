// Reading a tree's metadata ahead of the walk, to fill the kernel's caches
// (ReadAhead.cpp; NoReadAhead.cpp is the build without it).
#pragma once

namespace Posix {

/// Told of every directory that a search opens afresh in the current
/// directory, by the search's descriptor, which it only looks at. When the
/// walk goes down from the directory listed before into one of its
/// subdirectories, the read-ahead starts on that directory's tree.
void NoteListing(int directory) noexcept;

/// Ends the read-ahead for the rest of the run and closes every descriptor
/// it holds, for a call that found the process without one. True when it
/// held any.
bool ReleaseReadAheadDescriptors() noexcept;

}  // namespace Posix
