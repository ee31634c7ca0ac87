#include "rtl/StdOut.h"

#include <algorithm>
#include <memory>

#include "rtl/IOCheck.h"

namespace rtl {

OutputChannel::OutputChannel(Sink sink, std::size_t capacity, bool interactive)
    : sink_(std::move(sink)), buffer_(capacity), interactive_(interactive) {}

void OutputChannel::WriteLine(std::string_view text) {
  Put(text);
  Put("\r\n");
  if (interactive_) Flush();
}

void OutputChannel::Put(std::string_view bytes) {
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

void OutputChannel::Close() {
  if (used_ == 0) return;
  sink_(buffer_.data(), used_);
  used_ = 0;
}

namespace {

DWORD WriteToHandle(HANDLE handle, const char* data, std::size_t size) {
  DWORD written = 0;
  if (WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr)) return 0;
  return GetLastError();
}

std::unique_ptr<OutputChannel>& StdOutChannel() {
  static std::unique_ptr<OutputChannel> channel;
  return channel;
}

OutputChannel& OpenStdOut() {
  auto& channel = StdOutChannel();
  if (!channel) {
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    bool interactive = GetFileType(handle) == FILE_TYPE_CHAR;
    channel = std::make_unique<OutputChannel>(
        [handle](const char* data, std::size_t size) { return WriteToHandle(handle, data, size); },
        kStdOutBufferSize, interactive);
  }
  return *channel;
}

}  // namespace

void WriteLine(std::string_view text) { OpenStdOut().WriteLine(text); }

void CloseStdOut() {
  if (auto& channel = StdOutChannel()) channel->Close();
}

}  // namespace rtl
