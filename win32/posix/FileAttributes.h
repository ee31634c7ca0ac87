// The stat that an entry's owner was read from, kept for the question of its
// size that follows (FileAttributes.cpp).
#pragma once

#include <sys/types.h>

namespace Posix {

/// Notes what the stat of `fileName` that GetFileSecurityA just read its
/// owner from told: whether it is a directory, and its size. Kept only
/// once GetFileAttributesExA has been asked, by the census of /c, which asks
/// for an entry's size right after its owner: so the size costs no stat of
/// its own, and a run without the census copies no name.
void NoteOwnerStat(const char* fileName, bool directory, off_t size) noexcept;

}  // namespace Posix
