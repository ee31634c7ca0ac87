// What the current-directory calls (Files.cpp) tell the directory search.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "win32/posix/Descriptor.h"
#include "win32/posix/Identity.h"

namespace Posix {

/// A number that changes whenever SetCurrentDirectoryA changes the current
/// directory. A descriptor opened on "." is a descriptor of the current
/// directory for as long as this number stays the same.
std::uint64_t CurrentDirectoryGeneration() noexcept;

/// The current directory's identity when SetCurrentDirectoryA entered it by
/// a descriptor whose stat it took; nothing when it entered by a path alone.
std::optional<Identity> EnteredIdentity() noexcept;

/// A readable descriptor of the current directory, when SetCurrentDirectoryA
/// entered it by one; the caller takes it over, and a second call gives
/// nothing.
Descriptor TakeEnteredDescriptor() noexcept;

/// Closes the descriptor that TakeEnteredDescriptor would give, for a call
/// that found the process without one; false when there was none.
bool DropEnteredDescriptor() noexcept;

/// The current directory's path as GetCurrentDirectoryA reported it, or as
/// it was entered, since it was last changed; empty when neither.
const std::string& ReportedCurrentDirectory() noexcept;

}  // namespace Posix
