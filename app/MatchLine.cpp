// A match line on its way out, and the owner that /l and /c show.

#include <string>
#include <string_view>

#include "app/tarvex.h"
#include "rtl/IOCheck.h"
#include "rtl/ShownText.h"
#include "rtl/StdOut.h"
#include "win32/Win32.h"

namespace tarvex {

namespace {

// What ends a line under /0: the one byte that no path holds.
constexpr std::string_view kNulEnd("\0", 1);
// Whether a list of these lines, read back, would split one at a byte of
// `path`: LF, and CR on POSIX, where both end a line of standard input; LF
// on Windows, whose names hold neither. One search of the path for each:
// find_first_of searched the line ends once for every byte of the path, a
// call of memchr a byte, which was a third of a warm walk's instructions.
bool HoldsLineEnd(std::string_view path) {
  return path.find('\n') != std::string_view::npos ||
         (Win32::kLineFeedEndsLine && path.find('\r') != std::string_view::npos);
}

// The line as a terminal is shown it. The tab after the owner that /l puts
// first stays a tab, which a terminal would otherwise be shown as '?'.
std::string ShownOnTerminal(std::string_view line, std::size_t pathStart) {
  if (pathStart == 0) return Win32::PrintableOnTerminal(line);
  std::string shown = Win32::PrintableOnTerminal(line.substr(0, pathStart - 1));
  shown += line[pathStart - 1];
  shown += Win32::PrintableOnTerminal(line.substr(pathStart));
  return shown;
}

}  // namespace

void WriteMatchLine(const std::string& line, std::size_t pathStart) {
  if (!NulTerminated && HoldsLineEnd(std::string_view(line).substr(pathStart))) {
    // Written as it is, the line would read as several paths, each naming
    // another entry (a name "x<LF>/etc/passwd" would give /etc/passwd).
    ErrorMsg(rtl::EscapedControls(std::string_view(line).substr(pathStart)) +
                 ": holds a line end; use /0",
             0);
    return;
  }
  // A terminal would act on the control bytes a name may hold.
  const bool onTerminal = rtl::StdOutIsTerminal();
  const std::string shown = onTerminal ? ShownOnTerminal(line, pathStart) : std::string();
  const std::string& written = onTerminal ? shown : line;
  if (NulTerminated) {
    rtl::WriteRecord(written, kNulEnd);
  } else {
    rtl::WriteLine(written);
  }
  rtl::IOCheck();
}

std::string_view OwnerShown(std::string_view account, std::string_view ownerSid) {
  if (!account.empty()) return account;
  if (ownerSid.empty()) return "?";
  const std::string_view numberPrefix = Win32::kAccountNumberSidPrefix;
  if (!numberPrefix.empty() && ownerSid.starts_with(numberPrefix)) {
    ownerSid.remove_prefix(numberPrefix.size());
  }
  return ownerSid;
}

}  // namespace tarvex
