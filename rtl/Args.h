// Access to the program's arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rtl {

/// Splits a command line into its tokens, token 0 (the program as the caller
/// named it) included, up to the first empty token:
/// - blanks are the characters 0x01 to 0x20 and separate tokens;
/// - a pair of double quotes standing between blanks vanishes;
/// - a double quote opens a quoted stretch that runs, blanks included, to the
///   next double quote or the end; the quotes never go into the token and
///   collection goes on after the stretch (a"b c"d is the token ab cd);
/// - there is no escape character.
/// The line ends at its first NUL. Tokens are not cut to any length.
std::vector<std::string> SplitCommandLine(std::string_view line);

/// Takes the process's arguments: split from GetCommandLineA on Windows, the
/// given argv on POSIX, where the shell has split them already and an empty
/// element is no argument.
void InitArguments(int argc, char** argv);

/// The number of arguments after the program.
int ParamCount();

/// Argument 1 to ParamCount() as written; the empty string for any other
/// position but 0, which is the full path of the program's own file.
std::string ParamStr(int index);

}  // namespace rtl
