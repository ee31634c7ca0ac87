// The walk's rules that the POSIX build's options set (WalkRules.cpp).
#pragma once

namespace Posix {

/// With /a: a name beginning with a dot is an ordinary entry, not hidden.
bool DotNamesListed() noexcept;

/// With /x: a directory on another device than its pattern's directory is
/// listed but not entered.
bool StaysOnFileSystem() noexcept;

}  // namespace Posix
