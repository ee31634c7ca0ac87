#include "rtl/Exceptions.h"

#include <cstdio>

namespace rtl {

namespace {

std::string WithSystemWords(std::string message, std::string_view systemWords) {
  if (!systemWords.empty()) {
    message += ": ";
    message += systemWords;
  }
  return message;
}

std::uint32_t OffsetInImage(const void* address) {
  if (address == nullptr) return 0;
  // Taking off the load address gives the same offset wherever the image is loaded: base 0x400000
  // and address 0x401234 give 00001234.
  auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr));
  auto at = reinterpret_cast<std::uintptr_t>(address);
  // Eight hexadecimal digits hold the offset of any code in an image below 4 GiB.
  return static_cast<std::uint32_t>(at - base);
}

}  // namespace

EInOutError::EInOutError(DWORD errorCode, const void* raiseAddress, std::string_view systemWords)
    : Exception(WithSystemWords(InOutErrorMessage(errorCode), systemWords), raiseAddress),
      errorCode_(errorCode) {}

std::string InOutErrorMessage(DWORD code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    // Shown as signed, so a code with its top bit set comes out negative: 0x80070005 gives "I/O
    // error -2147024891".
    default: return "I/O error " + std::to_string(static_cast<std::int32_t>(code));
  }
}

std::string SysErrorMessage(DWORD code) {
  // Longer than any of the system's messages.
  char text[512];
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                     text, static_cast<DWORD>(sizeof text), nullptr);
  if (length == 0) return InOutErrorMessage(code);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  return message;
}

void RaiseConvertError(std::string message) {
  throw EConvertError(std::move(message), TVX_RETURN_ADDRESS());
}

std::string LastResortReport(const char* className, const std::string& moduleFileName,
                             const void* raiseAddress, const std::string& message) {
  char offset[9];
  // Eight hex digits hold any unsigned offset: the text always fits.
  (void)std::snprintf(offset, sizeof offset, "%08X",
                      static_cast<unsigned>(OffsetInImage(raiseAddress)));
  std::string report = "Exception ";
  report += className;
  report += " in module ";
  report += moduleFileName;
  report += " at ";
  report += offset;
  report += ".\n";
  report += message;
  // "Disk full" gains its full stop here, while an empty message leaves the report ending in the
  // line break.
  if (!message.empty() && message.back() != '.') report += '.';
  return report;
}

}  // namespace rtl
