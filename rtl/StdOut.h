// The standard-output channel: every line the program writes goes through it,
// in the order produced, each followed by CR LF.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "win32/Win32.h"

namespace rtl {

/// A buffered text channel. Bytes are collected in a buffer that is handed to
/// the sink when it is full and, when the channel is interactive, at the end
/// of every line. A failed hand-over sets the pending I/O error (IOCheck.h),
/// drops the buffer's content and makes every later write do nothing until
/// the error is cleared.
class OutputChannel {
 public:
  /// Hands bytes on; returns 0, or the error code of the failure.
  using Sink = std::function<DWORD(const char* data, std::size_t size)>;

  OutputChannel(Sink sink, std::size_t capacity, bool interactive);

  /// Writes the text followed by CR LF.
  void WriteLine(std::string_view text);

  /// Hands over what the buffer holds; a failure is recorded like any other.
  void Flush();

  /// Hands over what the buffer holds without recording a failure: the end
  /// of the run, where nothing is left to report it.
  void Close();

 private:
  void Put(std::string_view bytes);

  Sink sink_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  bool interactive_;
};

/// The size of the standard-output buffer.
inline constexpr std::size_t kStdOutBufferSize = 128;

/// Writes one line on standard output. The channel is opened by the first
/// write of the run over GetStdHandle(STD_OUTPUT_HANDLE); it is interactive
/// when GetFileType reports a character device.
void WriteLine(std::string_view text);

/// The final clean-up of standard output: writes what is left, unchecked.
void CloseStdOut();

}  // namespace rtl
