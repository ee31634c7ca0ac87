/*
 * Writes the usage, help and version texts line by line and then ends the process, so control
 * never returns to the caller. The plain usage screen and the longer help share the same first
 * block; help adds the option list and the examples after it. Both finish in one platform check
 * that picks the exit code, while the version text skips that check and ends with 0.
 */
#include "app/Version.h"
#include "app/tarvex.h"
#include "platform/Win32pas.h"
#include "rtl/Args.h"
#include "rtl/Dirs.h"
#include "rtl/Format.h"
#include "rtl/IOCheck.h"
#include "rtl/Process.h"
#include "rtl/StdOut.h"

namespace tarvex {

namespace {

// Joined by literal concatenation, so the macro must expand to a string literal.
constexpr std::string_view kVersion = "v" TVX_PRODUCT_VERSION;
constexpr std::string_view kCopyright = "Copyright (c) 2026 The tarvex authors";

// Checks after each line, so a failed write is looked at before the next line goes out.
void Line(std::string_view text) {
  rtl::WriteLine(text);
  rtl::IOCheck();
}

void WriteUsageScreen() {
  // The syntax line shows the name the program was started under, so a renamed copy prints its
  // own; the heading keeps the fixed name.
  std::string programFile = rtl::ExtractFileName(rtl::ParamStr(0));
  Line(rtl::Format("%s %s %s", {kProgramName, kVersion, kCopyright}));
  Line("");
  Line(rtl::Format("Syntax:  %s [/SHORT] [/S] [/V] /O:[~]<user> ... [<files>] ... [-]",
                   {programFile}));
  Line("");
  Line("Purpose: Lists all files in <files> being owned by <user>.");
  Line("");
  Line("/S     Recurses subdirectories");
  Line("/SHORT Prints the 8+3 filename aliases instead of the full names");
  Line("/V     Produce a short summary at the end");
  Line("");
  Line("Tilde (~) in front of a user shows all files not belonging to that user.");
  Line("Giving the filename \"-\" will read filenames from stdin.");
}

// The POSIX build's own options, lined up as the screen lines up its own.
void WriteBuildOptions() {
  Line("");
  Line("/0        Ends each name with NUL instead of a line end, also on stdin");
  Line("/A        Lists names beginning with a dot and enters such directories");
  Line("/X        Stays on the file system of each pattern's directory");
  Line("/L        Puts each match's owner and a tab before its line");
  Line("/C        Counts entries and bytes per owner instead of listing them");
  Line("/E:<mask> Neither lists nor enters a directory that the mask matches");
  Line("/O:<uid>  Names an owner by user ID, where no account bears that name");
  Line("/O:S-...  Names an owner by SID, whether it has an account or not");
  Line("--help    Shows this screen (as the first argument)");
  Line("--version Shows the version (as the first argument)");
}

// What the owner options do beyond their one line, and the find and fd
// commands they take the place of.
void WriteOwnerExamples() {
  Line("");
  Line("/C wins over /L, and over /0 but for the names that it reads from stdin.");
  Line("/E:<mask> takes a directory's name, or its full path for a mask with a /.");
  Line("");
  Line("Beside find and fd:");
  Line("  tarvex /L /O:~root /S /srv");
  // Passed to Line directly, not through Format, so the percent signs stay literal; the doubled
  // backslashes print as \t and \n.
  Line("    find /srv ! -user root -printf '%u\\t%p\\n'");
  Line("  tarvex /C /O:root /O:~root /S /srv");
  Line("    find /srv -printf '%u %s\\n' | awk '{n[$1]++; b[$1]+=$2} END {...}'");
  Line("  tarvex /E:backup /O:~root /S /srv");
  Line("    find /srv -name backup -prune -o ! -user root -print");
  Line("    fd --exclude backup --owner '!root' . /srv");
}

[[noreturn]] void EndUsage() {
  // Relies on Halt not returning: otherwise the note below would follow on NT systems too.
  if (Win32pas::IsWindowsNT()) rtl::Halt(0);
  Line("");
  Line("*** Note: This program requires Windows NT and cannot be run on this system.");
  rtl::Halt(2);
}

}  // namespace

void ShowUsage() {
  WriteUsageScreen();
  EndUsage();
}

void ShowHelp() {
  WriteUsageScreen();
  WriteBuildOptions();
  WriteOwnerExamples();
  EndUsage();
}

void ShowVersion() {
  Line(rtl::Format("%s %s", {kProgramName, TVX_VERSION}));
  rtl::Halt(0);
}

}  // namespace tarvex
