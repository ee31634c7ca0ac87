// What a message quotes, as a person is shown it: nothing in it may act on
// the terminal or split the line. (Names on a terminal:
// Win32::PrintableOnTerminal.)
#pragma once

#include <string>
#include <string_view>

namespace rtl {

/// The text with each control byte shown as an escape: LF as \n, CR as \r,
/// ESC as \e, every other byte below 0x20 and DEL as \xNN (two upper-case
/// hexadecimal digits), and a C1 control in UTF-8 (C2 80 to C2 9F) as its
/// two bytes so. Every other byte stays as it is.
std::string EscapedControls(std::string_view text);

}  // namespace rtl
