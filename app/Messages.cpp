/*
 * Writes the program's messages and ends the run, with ErrorMsg leaving through ExitProgram when
 * its code is not zero.
 */
#include "app/tarvex.h"
#include "rtl/Dirs.h"
#include "rtl/Format.h"
#include "rtl/IOCheck.h"
#include "rtl/MessageStream.h"
#include "rtl/Process.h"

namespace tarvex {

void ErrorMsg(std::string_view message, int code) {
  rtl::WriteMessageLine(rtl::Format("%s: %s", {kProgramName, message}, rtl::kMaxMessageResult));
  rtl::IOCheck();
  // With code 0 the caller carries on.
  if (code != 0) ExitProgram(code);
}

void ExitProgram(int code) {
  if (!StartDir.empty()) {
    rtl::ChDir(StartDir);
    rtl::IOCheck();
  }
  rtl::Halt(code);
}

}  // namespace tarvex
