#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/IOCheck.h"
#include "rtl/StdOut.h"

namespace {

using Chunks = std::vector<std::string>;

// The buffer's mechanics are the same whatever ends a line; the cases count
// in Windows lines.
constexpr std::string_view kCrLf = "\r\n";

// Records every hand-over; fails with `failure` while `failing` is set.
struct Recorder {
  Chunks chunks;
  bool failing = false;
  DWORD failure = ERROR_WRITE_FAULT;

  rtl::OutputChannel::Sink Sink() {
    return [this](const char* data, std::size_t size) -> DWORD {
      chunks.emplace_back(data, size);
      return failing ? failure : 0;
    };
  }
};

std::string Joined(const Chunks& chunks) {
  return std::accumulate(chunks.begin(), chunks.end(), std::string());
}

TEST(OutputChannel, InteractiveHandsOverAtEveryLineEnd) {
  Recorder out;
  rtl::OutputChannel channel(out.Sink(), rtl::kStdOutBufferSize, true, kCrLf);
  channel.WriteLine("a");
  EXPECT_EQ(out.chunks, (Chunks{"a\r\n"}));
  channel.WriteLine("");
  const std::string longLine(200, 'x');
  channel.WriteLine(longLine);
  // A line longer than the buffer goes out in a full buffer and the rest.
  EXPECT_EQ(out.chunks, (Chunks{"a\r\n", "\r\n", longLine.substr(0, rtl::kStdOutBufferSize),
                                longLine.substr(rtl::kStdOutBufferSize) + "\r\n"}));
  channel.Close();
  EXPECT_EQ(out.chunks.size(), 4u);
}

TEST(OutputChannel, OtherwiseHandsOverOnlyFullBuffersUntilClosed) {
  Recorder out;
  rtl::OutputChannel channel(out.Sink(), rtl::kStdOutBufferSize, false, kCrLf);
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    const std::string line = "line " + std::to_string(i);
    channel.WriteLine(line);
    expected += line + "\r\n";
  }
  ASSERT_EQ(out.chunks.size(), expected.size() / rtl::kStdOutBufferSize);
  for (const std::string& chunk : out.chunks) EXPECT_EQ(chunk.size(), rtl::kStdOutBufferSize);
  channel.Close();
  EXPECT_EQ(Joined(out.chunks), expected);
  EXPECT_EQ(out.chunks.back().size(), expected.size() % rtl::kStdOutBufferSize);
}

TEST(OutputChannel, AFailedHandOverDropsTheBufferAndStopsWritesUntilCleared) {
  for (bool interactive : {true, false}) {
    SCOPED_TRACE(interactive ? "interactive" : "buffered");
    Recorder out;
    rtl::OutputChannel channel(out.Sink(), rtl::kStdOutBufferSize, interactive, kCrLf);
    out.failing = true;
    channel.WriteLine("lost");
    channel.Flush();
    EXPECT_EQ(rtl::InOutRes(), static_cast<DWORD>(ERROR_WRITE_FAULT));
    out.failing = false;
    channel.WriteLine("ignored");
    channel.Flush();
    EXPECT_EQ(out.chunks, (Chunks{"lost\r\n"}));

    EXPECT_EQ(rtl::IOResult(), static_cast<DWORD>(ERROR_WRITE_FAULT));
    channel.WriteLine("kept");
    channel.Close();
    EXPECT_EQ(out.chunks, (Chunks{"lost\r\n", "kept\r\n"}));
    EXPECT_EQ(rtl::InOutRes(), 0u);
  }
}

TEST(OutputChannel, CloseRecordsNoFailure) {
  Recorder out;
  rtl::OutputChannel channel(out.Sink(), rtl::kStdOutBufferSize, false, kCrLf);
  channel.WriteLine("last");
  out.failing = true;
  channel.Close();
  EXPECT_EQ(out.chunks, (Chunks{"last\r\n"}));
  EXPECT_EQ(rtl::InOutRes(), 0u);
  // Closing again has nothing left to hand over.
  channel.Close();
  EXPECT_EQ(out.chunks.size(), 1u);
}

TEST(OutputChannel, EndsLinesWithTheLineEndItIsGiven) {
  Recorder out;
  rtl::OutputChannel channel(out.Sink(), 8, false, "\n");
  channel.WriteLine("abc");
  channel.WriteLine("defghij");
  channel.Close();
  EXPECT_EQ(Joined(out.chunks), "abc\ndefghij\n");
}

}  // namespace
