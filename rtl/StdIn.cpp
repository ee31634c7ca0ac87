#include "rtl/StdIn.h"

#include <algorithm>
#include <memory>

#include "rtl/IOCheck.h"

namespace rtl {

namespace {
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kCtrlZ = '\x1A';
constexpr char kNul = '\0';
}  // namespace

LineReader::LineReader(Source source, std::size_t blockSize, bool lineFeedEndsLine,
                       bool ctrlZEndsInput)
    : source_(std::move(source)),
      block_(blockSize),
      lineFeedEndsLine_(lineFeedEndsLine),
      ctrlZEndsInput_(ctrlZEndsInput) {}

bool LineReader::Fill() {
  if (at_ < end_) return true;
  if (ended_) return false;
  std::size_t read = 0;
  DWORD error = 0;
  // Emptied before the read, so a failed one leaves no old bytes to be taken for input.
  at_ = end_ = 0;
  if (!source_(block_.data(), block_.size(), read, error)) {
    SetInOutRes(error);
    read = 0;
  }
  if (read == 0) {
    ended_ = true;
    return false;
  }
  end_ = read;
  return true;
}

bool LineReader::Eof() {
  if (!Fill()) return true;
  if (nulEndsLine_ || !ctrlZEndsInput_ || block_[at_] != kCtrlZ) return false;
  // Nothing after a Ctrl-Z is read, by this call or any later one.
  ended_ = true;
  at_ = end_;
  return true;
}

std::string LineReader::ReadLine() {
  std::string line;
  while (!Eof()) {
    const char* begin = block_.data() + at_;
    const char* blockEnd = block_.data() + end_;
    const bool lineFeedEnds = lineFeedEndsLine_;
    const bool ctrlZEnds = ctrlZEndsInput_;
    const char* stop =
        nulEndsLine_
            ? std::find(begin, blockEnd, kNul)
            : std::find_if(begin, blockEnd, [lineFeedEnds, ctrlZEnds](char c) {
                return c == kCR || (ctrlZEnds && c == kCtrlZ) || (lineFeedEnds && c == kLF);
              });
    line.append(begin, stop);
    at_ += static_cast<std::size_t>(stop - begin);
    if (at_ == end_) continue;
    const char end = block_[at_];
    if (end == kCtrlZ) break;
    ++at_;
    // An LF after a CR belongs to the same line end, also when it comes in
    // the next block.
    if (end == kCR && Fill() && block_[at_] == kLF) ++at_;
    break;
  }
  return line;
}

namespace {

bool ReadFromHandle(HANDLE handle, char* data, std::size_t size, std::size_t& read, DWORD& error) {
  DWORD got = 0;
  if (ReadFile(handle, data, static_cast<DWORD>(size), &got, nullptr)) {
    read = got;
    return true;
  }
  error = GetLastError();
  if (error == ERROR_BROKEN_PIPE) {
    read = 0;
    return true;
  }
  return false;
}

LineReader& StdIn() {
  // Kept for the whole run, since bytes read ahead into its block would be lost with it.
  static std::unique_ptr<LineReader> reader;
  if (!reader) {
    HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    reader = std::make_unique<LineReader>(
        [handle](char* data, std::size_t size, std::size_t& read, DWORD& error) {
          return ReadFromHandle(handle, data, size, read, error);
        });
  }
  return *reader;
}

}  // namespace

bool StdInEof() { return StdIn().Eof(); }

std::string StdInReadLine() { return StdIn().ReadLine(); }

void StdInEndLinesAtNul() { StdIn().EndLinesAtNul(); }

}  // namespace rtl
