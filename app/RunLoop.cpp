#include "app/Status.h"
#include "app/tarvex.h"
#include "rtl/Dirs.h"
#include "rtl/Format.h"
#include "rtl/IOCheck.h"
#include "rtl/MessageStream.h"
#include "rtl/StdOut.h"
#include "win32/Win32.h"

namespace tarvex {

std::int64_t MatchPercentage(std::int64_t scanned, std::int64_t matches) {
  if (scanned <= 0) return 0;
  // Integer arithmetic gives exactly what dividing in extended precision and
  // rounding to nearest, ties to even, gives, without the overflow of a
  // 32-bit product. 64 bits hold matches * 100 for any tree that exists.
  std::int64_t product = matches * 100;
  std::int64_t quotient = product / scanned;
  std::int64_t twiceRemainder = 2 * (product % scanned);
  if (twiceRemainder > scanned || (twiceRemainder == scanned && quotient % 2 != 0)) ++quotient;
  return quotient;
}

bool NamesNothing(const std::string& pattern, PatternScan scan, std::int64_t found) {
  if (scan != PatternScan::kNamePart || found != 0) return false;
  const std::string name = rtl::ExtractFileName(pattern);
  return !name.empty() && !HasWildcard(name) && IsListedName(name.c_str(), true);
}

std::string NamesNothingMessage(const std::string& pattern) {
  std::string message = pattern + ": No such file or directory";
  if (pattern.starts_with('-')) message += " (options begin with /, as /s)";
  return message;
}

std::string SummaryLine(std::int64_t scanned, std::int64_t matches) {
  return rtl::Format("%d files and directories scanned, %d matches (%d%%)",
                     {scanned, matches, MatchPercentage(scanned, matches)});
}

void RunLoop() {
  StartStatus();
  std::size_t count = FileList->Count();
  for (std::size_t i = 0; i < count; ++i) {
    // Each pattern is taken from where the run started, not from wherever
    // the pattern before left the current directory. A start directory that
    // can no longer be entered ends the run, as it does at its end.
    if (i > 0) {
      rtl::ChDir(StartDir);
      rtl::IOCheck();
    }
    const std::string& pattern = (*FileList)[i];
    const std::int64_t scannedBefore = ScannedCount;
    const PatternScan scan = ScanPath(pattern, *UserList, ShortNames, Recurse);
    if (Win32::kPosixOptions && NamesNothing(pattern, scan, ScannedCount - scannedBefore)) {
      ErrorMsg(NamesNothingMessage(pattern), 0);
    }
  }
  if (CountOwners) WriteCensus();
  if (Verbose) {
    // Under /0 standard output holds paths alone; the summary is none. The
    // census, which takes their place, is lines.
    if (NulTerminated && !CountOwners) {
      rtl::WriteMessageLine(SummaryLine(ScannedCount, MatchCount));
    } else {
      rtl::WriteLine(SummaryLine(ScannedCount, MatchCount));
    }
    rtl::IOCheck();
  }
  UserList.reset();
  FileList.reset();
  ExitProgram(0);
}

}  // namespace tarvex
