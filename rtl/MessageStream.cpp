#include "rtl/MessageStream.h"

#include <string>

#include "rtl/StatusLine.h"
#include "rtl/StdOut.h"
#include "win32/Win32.h"

namespace rtl {

namespace {

void WriteOnStdErr(std::string_view text) {
  // One write for the line and its end, so that a line is never split by
  // what another process writes on the same stream.
  std::string line;
  line.reserve(text.size() + Win32::kLineEnd.size());
  line.append(text);
  line.append(Win32::kLineEnd);
  WriteAll(GetStdHandle(STD_ERROR_HANDLE), line.data(), line.size());
}

}  // namespace

void WriteMessageLine(std::string_view text) {
  if (!Win32::kMessagesOnStdErr) {
    WriteLine(text);
    return;
  }
  FlushStdOut();
  // The message takes the status line's place; the next draw comes below it.
  EraseStatusLine();
  WriteOnStdErr(text);
}

}  // namespace rtl
