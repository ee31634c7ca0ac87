// Plain-string wrappers of the Windows calls for code pages, short names and
// the platform check. None of them fails: a failed call shows as an empty or
// cut result.
#pragma once

#include <string>
#include <string_view>

namespace Win32pas {

/// The text converted from the ANSI to the OEM code page (CharToOemA); an
/// input with an embedded NUL gives the conversion of the part before it.
std::string AnsiToOem(std::string_view s);

/// The text converted from the OEM to the ANSI code page (OemToCharA).
std::string OemToAnsi(std::string_view s);

/// AnsiToOem inside `text` itself, which keeps its storage: for the line of
/// every match of a scan.
void AnsiToOemInPlace(std::string& text);

/// The short (8.3) form of a path, a bare name taken relative to the
/// current directory; the empty string when the system cannot give one. A
/// full path of any length is answered, past MAX_PATH too, and an entry
/// named like a device (aux.txt) has its own short form, not the device's.
std::string GetShortName(std::string_view path);

/// True when the system belongs to the Windows NT family.
bool IsWindowsNT();

}  // namespace Win32pas
