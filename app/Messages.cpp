#include <string>

#include "app/tarvex.h"
#include "rtl/Dirs.h"
#include "rtl/Format.h"
#include "rtl/IOCheck.h"
#include "rtl/MessageStream.h"
#include "rtl/Process.h"
#include "rtl/ShownText.h"
#include "win32/Win32.h"

namespace tarvex {

void ErrorMsg(std::string_view message, int code) {
  // A path or pattern that a message quotes may hold any byte but NUL.
  const std::string shown =
      Win32::kControlsEscapedInMessages ? rtl::EscapedControls(message) : std::string(message);
  rtl::WriteMessageLine(rtl::Format("%s: %s", {kProgramName, shown}, rtl::kMaxMessageResult));
  rtl::IOCheck();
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
