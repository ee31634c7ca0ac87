// The standard-output channel: every line the program writes goes through it,
// in the order produced, each followed by the platform's line end (CR LF on
// Windows, LF on POSIX).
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
///
/// The channel may collect more than the block whose failures it reports: a
/// capacity that is a multiple of `checkedBlock` saves hand-overs, and
/// HandOverCompleteBlocks then reports at the end what a buffer of one block
/// would have reported on the way, so that only the last partial block goes
/// unchecked, as with a buffer of that size.
class OutputChannel {
 public:
  /// Hands bytes on; returns 0, or the error code of the failure.
  using Sink = std::function<DWORD(const char* data, std::size_t size)>;

  /// `capacity` must be a multiple of `checkedBlock`; 0 makes the block the
  /// whole capacity. `lineEnd` must be shorter than the capacity.
  OutputChannel(Sink sink, std::size_t capacity, bool interactive, std::size_t checkedBlock = 0,
                std::string_view lineEnd = Win32::kLineEnd);

  /// Writes the text followed by the line end.
  void WriteLine(std::string_view text);

  /// Writes the text followed by `end` in place of the line end.
  void WriteRecord(std::string_view text, std::string_view end);

  /// Hands over what the buffer holds; a failure is recorded like any other.
  void Flush();

  /// Hands over every complete block the buffer holds, recording a failure
  /// (and then dropping the rest too); the last partial block stays.
  void HandOverCompleteBlocks();

  /// Hands over what the buffer holds without recording a failure: the end
  /// of the run, where nothing is left to report it.
  void Close();

 private:
  void Put(std::string_view bytes);

  Sink sink_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  bool interactive_;
  std::size_t checkedBlock_;
  std::string_view lineEnd_;
};

/// The size of the standard-output buffer at a console.
inline constexpr std::size_t kStdOutBufferSize = 128;

/// The size of the standard-output buffer for a file or pipe. A listing of
/// 200,000 lines spent a third of its run handing 128-byte pieces over; the
/// bytes that arrive are the same either way, and failures are reported as
/// with a buffer of kStdOutBufferSize (see OutputChannel). 64 KiB, from the
/// build option TVX_FILE_OUTPUT_BUFFER, which the benchmarks set to 128.
inline constexpr std::size_t kStdOutFileBufferSize = TVX_FILE_OUTPUT_BUFFER;
static_assert(kStdOutFileBufferSize % kStdOutBufferSize == 0);

/// Writes the bytes to the handle, all of them or up to the first failure;
/// returns 0, or the error code of the failure.
DWORD WriteAll(HANDLE handle, const char* data, std::size_t size);

/// Writes one line on standard output. The channel is opened by the first
/// write of the run over GetStdHandle(STD_OUTPUT_HANDLE); it is interactive
/// where Win32::HandsOverEveryLine says so (a character device on
/// Windows, a terminal on POSIX), and then hands every line over at its end.
/// A failed write is recorded with the system's words where
/// Win32::kWriteErrorsInSystemWords says so; one that finds the reader of
/// a pipe gone may end the process at once (Win32::EndIfReaderGone).
void WriteLine(std::string_view text);

/// Writes one record on standard output, the text followed by `end` in place
/// of the line end (the NUL of /0), on the channel of WriteLine.
void WriteRecord(std::string_view text, std::string_view end);

/// The end of the run's output: hands over, checked, all that a buffer of
/// kStdOutBufferSize would have handed over by now (a failure is pending
/// afterwards, for IOCheck).
void HandOverStdOut();

/// Hands over all that standard output holds, recording a failure as any
/// other: what was written there comes before what follows on another stream.
void FlushStdOut();

/// The final clean-up of standard output: writes what is left, unchecked.
void CloseStdOut();

/// Whether standard output is a terminal that a person reads
/// (Win32::TerminalColumns): never on Windows.
bool StdOutIsTerminal();

}  // namespace rtl
