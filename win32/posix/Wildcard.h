// Windows wildcard matching of file names, for the directory search.
#pragma once

#include <string_view>

namespace Posix {

/// Whether `name` matches the Windows file mask `mask`.
///
/// - '*' matches any run of bytes, the empty run and dots included.
/// - '?' matches exactly one byte.
/// - Every other byte matches only itself: case counts, as it does in POSIX
///   file names, and no byte value is special (NUL included).
/// - Two Windows habits are kept. A mask ending in ".*" also matches a name
///   that the part before the ".*" matches whole, so "*.*" matches every
///   name and "a.*" matches "a". A mask ending in "." also matches a name
///   that the mask without that dot matches, so "a." matches "a".
///
/// Takes O(name.size() * mask.size()) steps at worst, without recursion or
/// allocation; any bytes are acceptable input.
bool MatchesMask(std::string_view name, std::string_view mask) noexcept;

/// Whether `text` holds a '*' or a '?'.
bool HasWildcard(std::string_view text) noexcept;

}  // namespace Posix
