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
  rtl::OutputChannel channel(out.Sink(), rtl::kStdOutBufferSize, true, 0, kCrLf);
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

// A large buffer over a small checked block reports at its end what a buffer
// of one block would have reported on the way: only the last partial block
// goes out unchecked.
TEST(OutputChannel, LargeBufferHandsOverCompleteBlocksChecked) {
  Recorder out;
  rtl::OutputChannel channel(out.Sink(), 4 * 128, false, 128, kCrLf);
  const std::string line(298, 'x');  // 300 bytes with its CR LF
  channel.WriteLine(line);
  EXPECT_TRUE(out.chunks.empty());
  channel.HandOverCompleteBlocks();
  ASSERT_EQ(out.chunks, (Chunks{line.substr(0, 256)}));
  channel.Close();
  EXPECT_EQ(Joined(out.chunks), line + "\r\n");

  Recorder failing;
  failing.failing = true;
  rtl::OutputChannel failingChannel(failing.Sink(), 4 * 128, false, 128);
  failingChannel.WriteLine(std::string(100, 'y'));
  failingChannel.HandOverCompleteBlocks();
  EXPECT_EQ(rtl::IOResult(), 0u) << "less than a block is never checked";
  failingChannel.WriteLine(line);
  failingChannel.HandOverCompleteBlocks();
  EXPECT_EQ(rtl::IOResult(), ERROR_WRITE_FAULT);
  failingChannel.Close();
  EXPECT_EQ(failing.chunks.size(), 1u) << "a failed hand-over drops the rest";
}

TEST(OutputChannel, OtherwiseHandsOverOnlyFullBuffersUntilClosed) {
  Recorder out;
  rtl::OutputChannel channel(out.Sink(), rtl::kStdOutBufferSize, false, 0, kCrLf);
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
    rtl::OutputChannel channel(out.Sink(), rtl::kStdOutBufferSize, interactive, 0, kCrLf);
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
  rtl::OutputChannel channel(out.Sink(), rtl::kStdOutBufferSize, false, 0, kCrLf);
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
  rtl::OutputChannel channel(out.Sink(), 8, false, 0, "\n");
  channel.WriteLine("abc");
  channel.WriteLine("defghij");
  channel.Close();
  EXPECT_EQ(Joined(out.chunks), "abc\ndefghij\n");
}

}  // namespace
