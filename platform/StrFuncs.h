// String routines for joining paths.
#pragma once

#include <string>
#include <string_view>

namespace StrFuncs {

/// The part of s before its first NUL; s itself when it holds none.
std::string ClipAtNul(std::string_view s);

/// s followed by one path delimiter (a backslash on Windows, a slash on
/// POSIX), unless the part of s before its first NUL is empty or already ends
/// in one: then s unchanged. The decision looks at that cut form; the result
/// is always built from the whole of s. A last byte that is the second byte
/// of a double-byte character is no delimiter.
std::string AddBackslash(std::string_view s);

/// AddBackslash inside `s` itself, which keeps its storage.
void AppendBackslash(std::string& s);

}  // namespace StrFuncs
