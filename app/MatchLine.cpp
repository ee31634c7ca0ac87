// A match line on its way out, the owner that /l and /c show, and which
// names the walker examines.

#include <string>
#include <string_view>

#include "app/tarvex.h"
#include "rtl/IOCheck.h"
#include "rtl/StdOut.h"
#include "win32/Win32.h"

namespace tarvex {

namespace {

constexpr char kLineFeed = '\n';
// What ends a line under /0: the one byte that no path holds.
constexpr std::string_view kNulEnd("\0", 1);

// The line as a message shows it: a line end inside it would split the
// message as it splits the line.
std::string WithLineFeedsShown(std::string_view line) {
  std::string shown;
  shown.reserve(line.size() + 1);
  for (char c : line) {
    if (c == kLineFeed) {
      shown += "\\n";
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

void WriteMatchLine(const std::string& line, std::size_t pathStart) {
  if (NulTerminated) {
    rtl::WriteRecord(line, kNulEnd);
  } else if (line.find(kLineFeed, pathStart) != std::string::npos) {
    // Written as it is, the line would read as several paths, each naming
    // another entry (a name "x<LF>/etc/passwd" would give /etc/passwd).
    ErrorMsg(
        WithLineFeedsShown(std::string_view(line).substr(pathStart)) + ": holds a line end; use /0",
        0);
    return;
  } else {
    rtl::WriteLine(line);
  }
  rtl::IOCheck();
}

std::string_view OwnerShown(std::string_view account, std::string_view ownerSid) {
  if (!account.empty()) return account;
  if (ownerSid.empty()) return "?";
  const std::string_view numberPrefix = platform::kAccountNumberSidPrefix;
  if (!numberPrefix.empty() && ownerSid.starts_with(numberPrefix)) {
    ownerSid.remove_prefix(numberPrefix.size());
  }
  return ownerSid;
}

bool HasWildcard(std::string_view mask) { return mask.find_first_of("*?") != mask.npos; }

bool IsListedName(const char* name, bool writtenLiterally) {
  if (name[0] != '.') return true;
  // The directory itself and its parent are never entries of their own.
  const bool selfOrParent = name[1] == '\0' || (name[1] == '.' && name[2] == '\0');
  if (selfOrParent) return false;
  return DotNames || (writtenLiterally && platform::kLiteralDotNamesExamined);
}

}  // namespace tarvex
