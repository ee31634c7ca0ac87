#include "rtl/StdOut.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "rtl/Exceptions.h"
#include "rtl/IOCheck.h"

namespace rtl {

OutputChannel::OutputChannel(Sink sink, std::size_t capacity, bool interactive,
                             std::size_t checkedBlock, std::string_view lineEnd)
    : sink_(std::move(sink)),
      buffer_(capacity),
      interactive_(interactive),
      checkedBlock_(checkedBlock == 0 ? capacity : checkedBlock),
      lineEnd_(lineEnd) {}

void OutputChannel::WriteLine(std::string_view text) { WriteRecord(text, lineEnd_); }

// The strict comparison keeps the direct copy from ever filling the buffer, so that path needs no
// Flush. With 28 bytes free, a record of 27 is copied directly, while one of 28 goes through Put,
// which hands the full buffer over.
void OutputChannel::WriteRecord(std::string_view text, std::string_view end) {
  // A line that fits what is left of the buffer goes in with one copy.
  if (text.size() + end.size() < buffer_.size() - used_ && InOutRes() == 0) {
    if (!text.empty()) std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
    std::memcpy(buffer_.data() + used_, end.data(), end.size());
    used_ += end.size();
  } else {
    Put(text);
    Put(end);
  }
  if (interactive_) Flush();
}

// Fills the buffer and hands it over each time it is full.
void OutputChannel::Put(std::string_view bytes) {
  // The error test also ends the loop: with an error pending Flush leaves a full buffer as it is,
  // and a room of 0 would make no progress.
  while (!bytes.empty() && InOutRes() == 0) {
    std::size_t room = buffer_.size() - used_;
    std::size_t take = std::min(room, bytes.size());
    std::copy_n(bytes.data(), take, buffer_.data() + used_);
    used_ += take;
    bytes.remove_prefix(take);
    if (used_ == buffer_.size()) Flush();
  }
}

void OutputChannel::Flush() {
  if (used_ == 0 || InOutRes() != 0) return;
  DWORD error = sink_(buffer_.data(), used_);
  used_ = 0;
  if (error != 0) SetInOutRes(error);
}

void OutputChannel::HandOverCompleteBlocks() {
  // With 300 bytes held and a block of 128, 256 are handed over and 44 move to the front for
  // Close.
  std::size_t complete = used_ - used_ % checkedBlock_;
  if (complete == 0 || InOutRes() != 0) return;
  DWORD error = sink_(buffer_.data(), complete);
  if (error != 0) {
    used_ = 0;
    SetInOutRes(error);
    return;
  }
  std::memmove(buffer_.data(), buffer_.data() + complete, used_ - complete);
  used_ -= complete;
}

void OutputChannel::Close() {
  if (used_ == 0) return;
  sink_(buffer_.data(), used_);
  used_ = 0;
}

// A write that succeeds with part of the block (a pipe whose reader went
// away, under Wine) is followed by one for the rest, which then reports the
// failure rather than losing the bytes silently.
DWORD WriteAll(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr)) {
      return GetLastError();
    }
    // A success that wrote nothing would repeat forever, and a count above size would wrap the
    // unsigned subtraction below.
    if (written == 0 || written > size) return ERROR_WRITE_FAULT;
    data += written;
    size -= written;
  }
  return 0;
}

namespace {

// Stays null until the first write; the closing functions test for that, so a run without output
// never opens the channel.
std::unique_ptr<OutputChannel>& StdOutChannel() {
  static std::unique_ptr<OutputChannel> channel;
  return channel;
}

// The system's words for the failure of a write, while it is the last
// error; none where the system has none of its own.
std::string WriteFailureWords(DWORD error) {
  if (!Win32::kWriteErrorsInSystemWords || GetLastError() != error) return {};
  std::string words = SysErrorMessage(error);
  if (words == InOutErrorMessage(error)) words.clear();
  return words;
}

// A reader that has gone may end the run here and now (POSIX); any other
// failure is recorded with the system's words for the report, before the
// channel records it (without them) as the first error, which stays.
DWORD WriteStdOut(HANDLE handle, const char* data, std::size_t size) {
  const DWORD error = WriteAll(handle, data, size);
  if (error != 0) {
    Win32::EndIfReaderGone(error);
    SetInOutRes(error, WriteFailureWords(error));
  }
  return error;
}

OutputChannel& OpenStdOut() {
  auto& channel = StdOutChannel();
  if (!channel) {
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    bool interactive = Win32::HandsOverEveryLine(handle);
    channel = std::make_unique<OutputChannel>(
        [handle](const char* data, std::size_t size) { return WriteStdOut(handle, data, size); },
        interactive ? kStdOutBufferSize : kStdOutFileBufferSize, interactive, kStdOutBufferSize);
  }
  return *channel;
}

}  // namespace

void WriteLine(std::string_view text) { OpenStdOut().WriteLine(text); }

void WriteRecord(std::string_view text, std::string_view end) {
  OpenStdOut().WriteRecord(text, end);
}

void HandOverStdOut() {
  if (auto& channel = StdOutChannel()) channel->HandOverCompleteBlocks();
}

void FlushStdOut() {
  if (auto& channel = StdOutChannel()) channel->Flush();
}

void CloseStdOut() {
  if (auto& channel = StdOutChannel()) channel->Close();
}

bool StdOutIsTerminal() {
  static const bool terminal = Win32::TerminalColumns(GetStdHandle(STD_OUTPUT_HANDLE)) != 0;
  return terminal;
}

}  // namespace rtl
