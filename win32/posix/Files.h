// What the current-directory calls (Files.cpp) tell the directory search.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "win32/posix/Identity.h"

namespace Posix {

/// A number that changes whenever SetCurrentDirectoryA changes the current
/// directory. A descriptor opened on "." is a descriptor of the current
/// directory for as long as this number stays the same.
std::uint64_t CurrentDirectoryGeneration() noexcept;

/// The current directory's identity when SetCurrentDirectoryA entered it by
/// a descriptor whose stat it took; nothing when it entered by a path alone.
std::optional<Identity> EnteredIdentity() noexcept;

/// The current directory as GetCurrentDirectoryA reported it since it was
/// last changed; empty when it has not been asked for since.
const std::string& ReportedCurrentDirectory() noexcept;

}  // namespace Posix
