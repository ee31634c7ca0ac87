// Standard-input text: lines that end at CR (an LF directly after it belongs
// to the line end) and, where the platform's text says so, at an LF alone;
// elsewhere an LF is an ordinary character. Input ends at its true end or,
// where the platform's text says so, at the first Ctrl-Z.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "win32/Win32.h"

namespace rtl {

/// Reads text lines from a source of blocks. A failed read sets the pending
/// I/O error (IOCheck.h) and ends the input; so does, silently, a read that
/// delivers nothing. Once the input has ended it stays ended.
class LineReader {
 public:
  /// Reads up to `size` bytes into `data`; returns false with `error` set on
  /// failure, true with `read` set (0 at the end of input) otherwise.
  using Source = std::function<bool(char* data, std::size_t size, std::size_t& read, DWORD& error)>;

  explicit LineReader(Source source, std::size_t blockSize = 4096,
                      bool lineFeedEndsLine = Win32::kLineFeedEndsLine,
                      bool ctrlZEndsInput = Win32::kCtrlZEndsInput);

  /// True when no character remains or the next one is a Ctrl-Z that ends
  /// the input.
  bool Eof();

  /// The characters up to the next line end (CR, CR LF, and LF where it ends
  /// lines), Ctrl-Z where it ends the input, or end of input, passing over
  /// the line end. Lines have no length limit.
  std::string ReadLine();

  /// From now on a line ends at a NUL only, and only the true end ends the
  /// input: CR, LF and Ctrl-Z are ordinary bytes, as in a list of names that
  /// `find -print0` writes.
  void EndLinesAtNul() noexcept { nulEndsLine_ = true; }

 private:
  bool Fill();

  Source source_;
  std::vector<char> block_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  bool lineFeedEndsLine_;
  bool ctrlZEndsInput_;
  bool nulEndsLine_ = false;
};

/// The end-of-input test of standard input; the handle is taken at the first
/// use (GetStdHandle(STD_INPUT_HANDLE), read with ReadFile). A read that
/// fails because the writing end of a pipe was closed is the end of input.
bool StdInEof();

/// Reads one line of standard input.
std::string StdInReadLine();

/// Makes standard input's lines end at NUL only (LineReader::EndLinesAtNul);
/// called before its first read.
void StdInEndLinesAtNul();

}  // namespace rtl
