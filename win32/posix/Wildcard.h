// Windows wildcard matching of file names, for the directory search.
#pragma once

#include <string_view>

namespace Posix {

/// How the bytes of names and masks are read.
enum class NameText {
  kBytes,  // each byte a character of its own
  kUtf8,   // the locale's character set is UTF-8
};

/// Whether `name` matches the Windows file mask `mask`.
///
/// - '*' matches any run of characters, the empty run and dots included.
/// - '?' matches exactly one character. A character is one byte, or, under
///   NameText::kUtf8 where the name and the mask are both valid UTF-8, one
///   character of that encoding (a code point of one to four bytes), so
///   that "r?sum?.txt" matches "résumé.txt". A name that is not valid UTF-8
///   is matched byte by byte, as in any other locale.
/// - Every other byte matches only itself: case counts, as it does in POSIX
///   file names, and no byte value is special (NUL included).
/// - Two Windows habits are kept. A mask ending in ".*" also matches a name
///   that the part before the ".*" matches whole, so "*.*" matches every
///   name and "a.*" matches "a". A mask ending in "." also matches a name
///   that the mask without that dot matches, so "a." matches "a".
///
/// Takes O(name.size() * mask.size()) steps at worst, without recursion or
/// allocation; any bytes are acceptable input.
bool MatchesMask(std::string_view name, std::string_view mask, NameText text) noexcept;

/// Whether `text` holds a '*' or a '?'.
bool HasWildcard(std::string_view text) noexcept;

/// Whether `text` is valid UTF-8: every character in its shortest form, none
/// a surrogate or past U+10FFFF.
bool IsValidUtf8(std::string_view text) noexcept;

}  // namespace Posix
