#include "rtl/StatusLine.h"

#include "rtl/StdOut.h"
#include "win32/Win32.h"

namespace rtl {

namespace {

// Back to the line's start, and the line cleared from the cursor on.
constexpr std::string_view kLineStart = "\r";
constexpr std::string_view kClearToLineEnd = "\x1b[K";
// Both, as the farewell of a run that a signal ends while a line is drawn.
constexpr char kErase[] = "\r\x1b[K";

bool drawn = false;

HANDLE StdErr() { return GetStdHandle(STD_ERROR_HANDLE); }

// A failure is not recorded: a status that cannot be shown changes neither
// the run nor its exit code.
void WriteOnStdErr(std::string_view bytes) { WriteAll(StdErr(), bytes.data(), bytes.size()); }

// The length of the UTF-8 character that `text` starts with, or 0 when it
// starts none: a stray continuation byte, an overlong or cut sequence.
std::size_t CharacterLength(std::string_view text) {
  const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (length == 0 || length > text.size()) return 0;
  for (std::size_t at = 1; at < length; ++at) {
    if ((byte(at) & 0xC0) != 0x80) return 0;
  }
  if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xF0 && byte(1) < 0x90)) return 0;
  // C1 control characters, which terminals act on.
  if (lead == 0xC2 && byte(1) < 0xA0) return 0;
  return length;
}

}  // namespace

std::string TerminalText(std::string_view text, std::size_t columns) {
  std::string shown;
  std::size_t used = 0;
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text.front());
    std::size_t length = 1;
    std::size_t width = 1;
    if (lead >= 0x80) {
      length = CharacterLength(text);
      width = length > 2 ? 2 : 1;
    }
    if (used + width > columns) break;
    const bool control = lead < 0x20 || lead == 0x7F;
    if (length == 0 || control) {
      shown += '?';
      length = 1;
    } else {
      shown.append(text.substr(0, length));
    }
    used += width;
    text.remove_prefix(length);
  }
  return shown;
}

bool StatusLineWanted() {
  return Win32::TerminalColumns(StdErr()) != 0 &&
         Win32::TerminalColumns(GetStdHandle(STD_OUTPUT_HANDLE)) == 0;
}

void DrawStatusLine(std::string_view text) {
  const DWORD columns = Win32::TerminalColumns(StdErr());
  if (columns == 0) return;
  std::string line(kLineStart);
  // The last column is left free: a line that fills it wraps on some
  // terminals, and the next draw would start a line lower.
  line += TerminalText(text, columns - 1);
  line += kClearToLineEnd;
  // A signal between the two finds the farewell set either way: an erasure
  // of a line not yet drawn, or of one already erased, does no harm.
  if (!drawn) Win32::SetFarewell(kErase);
  WriteOnStdErr(line);
  drawn = true;
}

void EraseStatusLine() {
  if (!drawn) return;
  drawn = false;
  WriteOnStdErr(kErase);
  Win32::SetFarewell(nullptr);
}

}  // namespace rtl
