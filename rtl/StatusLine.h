// A status line on standard error: one line drawn over itself while the run
// goes on, for a run whose listing goes elsewhere, and erased before any
// message and at the end, so that no message shares a line with it; erased
// too when a signal ends the run (Win32::SetFarewell).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rtl {

/// Whether a status line can be shown: standard error is a terminal and
/// standard output is not (Win32::TerminalColumns).
bool StatusLineWanted();

/// Draws the text as the status line, over the one before.
void DrawStatusLine(std::string_view text);

/// Erases the status line when one is drawn.
void EraseStatusLine();

/// The text as a terminal shows it within `columns`: each control character
/// and each byte that starts no UTF-8 character (or only a part of one) as
/// '?', so that no name can move the cursor or change the terminal; a
/// character beyond U+07FF counted as two columns, since it may be wide;
/// cut after the last character that fits.
std::string TerminalText(std::string_view text, std::size_t columns);

}  // namespace rtl
