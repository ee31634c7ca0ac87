// What the current-directory calls (CurrentDirectory.cpp) tell the directory
// search.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "win32/posix/Descriptor.h"
#include "win32/posix/Identity.h"

namespace Posix {

/// A number that changes whenever SetCurrentDirectoryA changes the current
/// directory, and that comes back with the directory that ".." returns to. A
/// descriptor opened on "." is a descriptor of the current directory while
/// this number is the one it was opened in.
std::uint64_t CurrentDirectoryGeneration() noexcept;

/// The current directory's identity when SetCurrentDirectoryA entered it by
/// a descriptor whose stat it took; nothing when it entered by a path alone.
std::optional<Identity> EnteredIdentity() noexcept;

/// A readable descriptor of the current directory, when SetCurrentDirectoryA
/// entered it by one; the caller takes it over, and a second call gives
/// nothing.
Descriptor TakeEnteredDescriptor() noexcept;

/// Whether the path by which the walk entered the current directory still
/// names it, for a listing of it begun after the one that follows the step
/// in, which the step itself checked. When it no longer does, the walk is
/// lost: the next step back fails, and the run ends there.
bool PathStillNamesCurrentDirectory();

/// Closes the descriptor that TakeEnteredDescriptor would give, for a call
/// that found the process without one; false when there was none.
bool DropEnteredDescriptor() noexcept;

}  // namespace Posix
