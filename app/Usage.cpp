/*
 * Writes the version and usage screens to standard output and ends the process. Both go through
 * Line, which checks each write, and both call Halt directly, as they run before a start directory
 * is recorded.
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

constexpr std::string_view kVersion = "v" TVX_PRODUCT_VERSION;
constexpr std::string_view kCopyright = "Copyright (c) 2026 The tarvex authors";

void Line(std::string_view text) {
  rtl::WriteLine(text);
  rtl::IOCheck();
}

}  // namespace

void ShowVersion() {
  Line(rtl::Format("%s %s", {kProgramName, TVX_VERSION}));
  rtl::Halt(0);
}

void ShowUsage() {
  // The syntax line shows the file name from argument 0, so a renamed program shows its new name
  // there, while the heading keeps kProgramName.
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
  // ProgramEntry calls this before its own platform check, so the screen also appears on an
  // unsupported system, where the note and code 2 follow.
  if (Win32pas::IsWindowsNT()) rtl::Halt(0);
  Line("");
  Line("*** Note: This program requires Windows NT and cannot be run on this system.");
  rtl::Halt(2);
}

}  // namespace tarvex
