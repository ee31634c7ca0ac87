// Reading a tree's metadata ahead of the walk, and handing the walk what
// was read (ReadAhead.cpp, which starts and ends the workers of
// TreeReadAhead.cpp; NoReadAhead.cpp is the build without it).
#pragma once

#include <optional>
#include <string_view>

#include "win32/posix/Descriptor.h"
#include "win32/posix/FiledListing.h"
#include "win32/posix/FiledStats.h"
#include "win32/posix/Identity.h"

namespace Posix {

/// Told as the walk goes down into a directory that its search of the
/// current directory found, `listed` being the current directory's
/// identity; `fromStart`: the current directory is where the walk started,
/// the directory it entered by a path (a pattern's), with no step down to
/// come back up by. `below` is what the walk
/// goes on to below the directory found, if anything. The read-ahead reads
/// the tree of the directory the walk starts from, once it goes down a
/// step from there.
void NoteEnteringFoundDirectory(const Identity& listed, bool fromStart,
                                std::string_view below) noexcept;

// The read-ahead is the first of the descriptor holders to give its
// descriptors up (DescriptorHolders.h): for a call that finds the process
// without one, it ends for the rest of the run.

/// The stat that a worker took of the entry `name` of the directory
/// `directory` (the current one), taken for the walk instead of a stat of
/// its own; nothing when no worker has filed one. Never waits for one.
std::optional<FiledStat> TakeFiledStat(const Identity& directory, std::string_view name) noexcept;

/// The listing that a worker read of the directory `directory` (the
/// current one), for the walk to go over instead of reading it itself,
/// while the directory shows no change since; nothing when no worker has
/// filed one, or it is no longer current. Never waits for one.
std::optional<FiledListing> TakeFiledListing(const Identity& directory) noexcept;

/// The listing that a worker read of the directory `directory`, a
/// subdirectory of the current one that the walk is about to enter, with a
/// descriptor of it to enter it by, for the walk to judge whether it is
/// still current; nothing when no worker has filed one with a descriptor.
/// Never waits for one.
std::optional<FiledListing> TakeFiledDirectory(const Identity& directory) noexcept;

/// Closes `fd`, a descriptor the walk is done with: on a worker's thread
/// while workers file for the walk, else here and now.
void CloseOffTheWalk(Descriptor fd) noexcept;

}  // namespace Posix
