#include "rtl/Process.h"

#include <new>
#include <string>

#include "rtl/Args.h"
#include "rtl/Dirs.h"
#include "rtl/Exceptions.h"
#include "rtl/IOCheck.h"
#include "rtl/MessageStream.h"
#include "rtl/ShownText.h"
#include "rtl/StatusLine.h"
#include "rtl/StdOut.h"
#include "win32/Win32.h"

namespace rtl {

void Halt(int code) { throw ProgramExit{code}; }

namespace {

constexpr int kUnhandledExceptionCode = 1;

int ReportUnhandled(const char* className, const void* raiseAddress, const std::string& message) {
  std::string module = ExtractFileName(ParamStr(0));
  if (Win32::kControlsEscapedInMessages) module = EscapedControls(module);
  WriteMessageLine(LastResortReport(className, module, raiseAddress, message));
  // Standard output itself may be what failed: then, where the report goes
  // there too, nothing is left to tell, and the exit code says it.
  try {
    IOCheck();
  } catch (const EInOutError&) {
  }
  return kUnhandledExceptionCode;
}

int RunEntry(int argc, char** argv, void (*entry)()) {
  try {
    InitArguments(argc, argv);
    entry();
    return 0;
  } catch (const ProgramExit& exit) {
    return exit.code;
  } catch (const Exception& e) {
    return ReportUnhandled(e.ClassName(), e.RaiseAddress(), e.Message());
  } catch (const std::bad_alloc&) {
    return ReportUnhandled("EOutOfMemory", nullptr, "Out of memory");
  } catch (const std::exception& e) {
    return ReportUnhandled("Exception", nullptr, e.what());
  }
}

// Output that the channel collected beyond one console-sized block is handed
// over here, checked, so that a failed write ends the run as it would have on
// the way: with the report and exit code 1.
int FinishOutput(int code) {
  HandOverStdOut();
  try {
    IOCheck();
  } catch (const EInOutError& e) {
    return ReportUnhandled(e.ClassName(), e.RaiseAddress(), e.Message());
  }
  return code;
}

}  // namespace

void RunProgram(int argc, char** argv, void (*entry)()) {
  const int entryCode = RunEntry(argc, argv, entry);
  // However the run ended, the terminal is left with no status line.
  EraseStatusLine();
  int code = FinishOutput(entryCode);
  CloseStdOut();
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace rtl
