// Where messages and the last-resort report are written: on standard output
// with the listing on Windows, on standard error on POSIX.
#pragma once

#include <string_view>

namespace rtl {

/// Writes one message line followed by the platform's line end.
///
/// On standard output it goes through the standard-output channel like any
/// other line. On standard error, what the channel holds is handed over
/// first (a failure recorded as any other), so that a run with both streams
/// in one file keeps the order in which its lines were produced; a failure
/// of standard error itself is not recorded: a message that cannot be shown
/// changes neither the run nor its exit code.
void WriteMessageLine(std::string_view text);

}  // namespace rtl
