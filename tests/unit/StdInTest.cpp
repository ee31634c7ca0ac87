#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/IOCheck.h"
#include "rtl/StdIn.h"

namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

// Delivers `input` in pieces of at most the reader's block size, then the
// end of input. Text that a source would offer after its end (a terminal
// after its end-of-file key) stands in `late`: a reader that has seen the end
// must never take it.
rtl::LineReader::Source StringSource(std::string input, std::string late = "") {
  return [text = std::move(input), late = std::move(late), at = std::size_t{0}, ended = false](
             char* data, std::size_t size, std::size_t& read, DWORD&) mutable {
    if (at == text.size() && !ended) {
      ended = true;
      text = late;
      at = read = 0;
      return true;
    }
    read = std::min(size, text.size() - at);
    std::memcpy(data, text.data() + at, read);
    at += read;
    return true;
  };
}

Lines ReadAll(rtl::LineReader& reader) {
  Lines lines;
  while (!reader.Eof()) lines.push_back(reader.ReadLine());
  return lines;
}

// Block sizes 1 to 4 put every line end across a block boundary somewhere,
// a CR at the end of one block with its LF at the start of the next.
constexpr std::size_t kBlockSizes[] = {1, 2, 3, 4, 4096};

// Each input as lines that end at CR or CR LF only, with Ctrl-Z ending the
// input (Windows text), and as lines that an LF alone ends too, with Ctrl-Z
// an ordinary byte (POSIX text).
TEST(LineReader, SplitsLinesAtEveryBlockSize) {
  struct Case {
    std::string input;
    Lines crLines;
    Lines lfLines;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}, {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}, {"a", "", "b"}},
      {"a\nb\r\n", {"a\nb"}, {"a", "b"}},
      {"a\nb\n", {"a\nb\n"}, {"a", "b"}},
      {"a\n\nb", {"a\n\nb"}, {"a", "", "b"}},
      {"a\n\r\nb", {"a\n", "b"}, {"a", "", "b"}},
      {"a\rb\r", {"a", "b"}, {"a", "b"}},
      {"a\r\r\nb", {"a", "", "b"}, {"a", "", "b"}},
      {"\r\n", {""}, {""}},
      {"b", {"b"}, {"b"}},
      {"", {}, {}},
      {"\n", {"\n"}, {""}},
      {"a\x1a"
       "b\r\nc\r\n",
       {"a"},
       {"a\x1a"
        "b",
        "c"}},
      {"\x1a"
       "a",
       {},
       {"\x1a"
        "a"}},
      {"a\r\n\x1a\r\nb", {"a"}, {"a", "\x1a", "b"}},
      {"a\n\x1a\nb", {"a\n"}, {"a", "\x1a", "b"}},
      {"a\0b\r\n\0"s, {"a\0b"s, "\0"s}, {"a\0b"s, "\0"s}},
      {"  a \t\r\n", {"  a \t"}, {"  a \t"}},
  };
  for (const Case& c : cases) {
    for (bool lineFeedEndsLine : {false, true}) {
      for (std::size_t blockSize : kBlockSizes) {
        SCOPED_TRACE(::testing::PrintToString(c.input) + " in blocks of " +
                     std::to_string(blockSize) + (lineFeedEndsLine ? ", LF ends lines" : ""));
        const bool ctrlZEndsInput = !lineFeedEndsLine;
        rtl::LineReader reader(StringSource(c.input, "late\r\n"), blockSize, lineFeedEndsLine,
                               ctrlZEndsInput);
        EXPECT_EQ(ReadAll(reader), lineFeedEndsLine ? c.lfLines : c.crLines);
        // Once the end is reached it stays reached.
        EXPECT_EQ(ReadAll(reader), Lines{});
        EXPECT_EQ(reader.ReadLine(), "");
        EXPECT_EQ(rtl::InOutRes(), 0u);
      }
    }
  }
}

// A list of names as `find -print0` writes it: only a NUL ends a name, and
// every other byte, line ends and Ctrl-Z included, is part of it.
TEST(LineReader, EndsLinesAtNulOnlyWhenTold) {
  struct Case {
    std::string input;
    Lines lines;
  };
  const Case cases[] = {
      {"a\0b\0"s, {"a", "b"}},
      {"a\nb\0c\r\n\0"s, {"a\nb", "c\r\n"}},
      {"a\0\0b"s, {"a", "", "b"}},
      {"a\x1a"
       "b\0\x1a\0"s,
       {"a\x1a"
        "b",
        "\x1a"}},
      {"\0"s, {""}},
      {"", {}},
  };
  for (const Case& c : cases) {
    for (std::size_t blockSize : kBlockSizes) {
      SCOPED_TRACE(::testing::PrintToString(c.input) + " in blocks of " +
                   std::to_string(blockSize));
      rtl::LineReader reader(StringSource(c.input, "late\0"s), blockSize);
      reader.EndLinesAtNul();
      EXPECT_EQ(ReadAll(reader), c.lines);
      EXPECT_EQ(ReadAll(reader), Lines{});
    }
  }
}

TEST(LineReader, KeepsLongLinesWhole) {
  const std::string line(10000, 'x');
  rtl::LineReader reader(StringSource(line + "\r\n" + line), 7);
  EXPECT_EQ(ReadAll(reader), (Lines{line, line}));
}

TEST(LineReader, AFailedReadSetsThePendingErrorAndEndsTheInput) {
  for (std::size_t blockSize : kBlockSizes) {
    SCOPED_TRACE(blockSize);
    std::string delivered = "a\r\nb";
    rtl::LineReader reader(
        [&delivered](char* data, std::size_t size, std::size_t& read, DWORD& error) {
          if (delivered.empty()) {
            error = ERROR_ACCESS_DENIED;
            return false;
          }
          read = std::min(size, delivered.size());
          std::memcpy(data, delivered.data(), read);
          delivered.erase(0, read);
          return true;
        },
        blockSize);
    EXPECT_EQ(reader.ReadLine(), "a");
    EXPECT_EQ(rtl::InOutRes(), 0u);
    // The line that the failure cut short is still delivered.
    EXPECT_EQ(reader.ReadLine(), "b");
    EXPECT_TRUE(reader.Eof());
    EXPECT_EQ(rtl::IOResult(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The failure ended the input: nothing is read again, nothing is reported again.
    EXPECT_TRUE(reader.Eof());
    EXPECT_EQ(rtl::IOResult(), 0u);
  }
}

}  // namespace
