// The start and the end of the process.
#pragma once

namespace rtl {

/// Thrown by Halt to end the run: it passes the clean-up of every routine
/// it leaves on its way to RunProgram. It is no Exception, so no handler of
/// the program's own catches it.
struct ProgramExit {
  int code;
};

/// Ends the run with the exit code, after the clean-up of every routine
/// between here and RunProgram.
[[noreturn]] void Halt(int code);

/// Takes the arguments, runs the program's entry and ends the process: with
/// the code of a Halt, with 0 when the entry returns, or, for an exception
/// that nothing handled, with the last-resort report as a message line
/// (rtl/MessageStream.h) and exit code 1. Then the final clean-up writes
/// what standard output still holds, and the process ends.
[[noreturn]] void RunProgram(int argc, char** argv, void (*entry)());

}  // namespace rtl
