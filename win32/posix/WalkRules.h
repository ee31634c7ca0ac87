// The walk's rules that the POSIX build's options set (WalkRules.cpp).
#pragma once

#include <sys/types.h>

namespace Posix {

/// With /a: a name beginning with a dot is an ordinary entry, not hidden.
bool DotNamesListed() noexcept;

/// With /x: a directory on another device than its pattern's directory is
/// listed but not entered.
bool StaysOnFileSystem() noexcept;

/// Notes the device of the directory that a pattern's walk starts in.
void NotePatternDevice(dev_t device) noexcept;

/// With /x: whether a directory on `device` lies on another device than the
/// directory of the pattern being walked.
bool LeavesPatternFileSystem(dev_t device) noexcept;

}  // namespace Posix
