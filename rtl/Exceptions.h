// The exceptions of the run-time library and the last-resort report that ends
// a run whose exception nothing handled.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "win32/Win32.h"

namespace rtl {

/// Base of every exception the program raises. Carries its message and the
/// code address that raised it, for the last-resort report.
class Exception : public std::exception {
 public:
  Exception(std::string message, const void* raiseAddress)
      : message_(std::move(message)), raiseAddress_(raiseAddress) {}

  /// The class name shown in the last-resort report.
  virtual const char* ClassName() const noexcept { return "Exception"; }
  const std::string& Message() const noexcept { return message_; }
  const void* RaiseAddress() const noexcept { return raiseAddress_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
  const void* raiseAddress_;
};

/// A failed directory change or standard-stream operation, found by IOCheck.
/// Its message is the I/O error table's, followed by ": " and the system's
/// words when it has them.
class EInOutError : public Exception {
 public:
  EInOutError(DWORD errorCode, const void* raiseAddress, std::string_view systemWords = {});
  const char* ClassName() const noexcept override { return "EInOutError"; }
  DWORD ErrorCode() const noexcept { return errorCode_; }

 private:
  DWORD errorCode_;
};

/// A format that cannot be applied, or whose result is too long.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EConvertError"; }
};

/// The message of the I/O error table for an error code: "File not found"
/// for 2, ..., "I/O error <code>" for a code the table does not name.
std::string InOutErrorMessage(DWORD code);

/// The system's own words for an error code (FormatMessageA), without the
/// line end that Windows's messages carry; the I/O error table's message
/// where the system has none.
std::string SysErrorMessage(DWORD code);

/// Raises EConvertError with the message, recording the caller as the
/// raising code.
[[noreturn]] TVX_NOINLINE void RaiseConvertError(std::string message);

/// The report for an exception that no routine handled, without its final
/// line end: "Exception <class> in module <file> at <offset>.\n<message>",
/// with "." added to a message that does not end in one. The offset is the
/// raising code's distance from the start of the program's image, in eight
/// upper-case hexadecimal digits.
std::string LastResortReport(const char* className, const std::string& moduleFileName,
                             const void* raiseAddress, const std::string& message);

}  // namespace rtl
