// The current directory and the split of a path.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

/// Makes the path the current directory (SetCurrentDirectoryA). A failure
/// sets the pending I/O error to the system's code; the caller runs IOCheck.
void ChDir(const std::string& path);

/// The current directory as GetCurrentDirectoryA gives it, up to its first
/// NUL, however long it is: a path that does not fit the platform's path
/// limit is asked for again with the size the call reports. The empty
/// string when the system cannot give it.
std::string GetCurrentDir();

/// Everything up to and including the path's last separator (a backslash, a
/// colon or a forward slash on Windows, a slash on POSIX); empty when it has
/// none. The second byte of a double-byte character is never a separator.
std::string ExtractFilePath(std::string_view path);

/// Everything after the path's last separator; the whole path when it has
/// none.
std::string ExtractFileName(std::string_view path);

}  // namespace rtl
