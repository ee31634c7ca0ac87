// Standard-input lines, read from the input in blocks and pieces whose sizes
// the first byte chooses: the lines and their line ends give back the input,
// and the block size and the way the input ends change nothing but the
// pending error. Both kinds of text are read: lines that end at CR or CR LF
// only, where a Ctrl-Z ends the input (Windows text), and lines that an LF
// alone ends too, where a Ctrl-Z is an ordinary byte (POSIX text).
//
// First byte: bits 0-3 the block size less one; bits 4-6 the most bytes one
// read delivers (0: no limit, as from a file); bit 7 ends the input by a failed
// read rather than an empty one. The rest is the input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/IOCheck.h"
#include "rtl/StdIn.h"
#include "tests/fuzz/Property.h"

namespace {

using fuzz::Require;

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kCtrlZ = '\x1A';
constexpr DWORD kReadError = ERROR_ACCESS_DENIED;

struct Feed {
  bool lineFeedEndsLine = false;
  std::size_t blockSize = 4096;
  std::size_t pieceLimit = 0;  // 0: a read delivers all it is asked for
  bool failAtEnd = false;
};

struct Reading {
  std::vector<std::string> lines;
  DWORD pendingError = 0;
};

rtl::LineReader::Source SourceOver(std::string_view text, const Feed& feed) {
  return [text, feed](char* data, std::size_t size, std::size_t& read, DWORD& error) mutable {
    if (text.empty() && feed.failAtEnd) {
      error = kReadError;
      return false;
    }
    read = std::min(size, text.size());
    if (feed.pieceLimit != 0) read = std::min(read, feed.pieceLimit);
    text.copy(data, read);
    text.remove_prefix(read);
    return true;
  };
}

Reading ReadAll(std::string_view text, const Feed& feed) {
  rtl::IOResult();  // an error of an earlier input must not count here
  rtl::LineReader reader(SourceOver(text, feed), feed.blockSize, feed.lineFeedEndsLine,
                         !feed.lineFeedEndsLine);
  Reading reading;
  while (!reader.Eof()) reading.lines.push_back(reader.ReadLine());
  Require(reader.Eof() && reader.ReadLine().empty(), "input that has ended stays ended");
  reading.pendingError = rtl::IOResult();
  return reading;
}

// Walks the input along the lines: each stands where the one before it ended,
// begins with a character that is not a Ctrl-Z that ends the input, and is
// followed by CR, CR LF, an LF where it ends lines, or, for the last one
// only, by the end or such a Ctrl-Z; after the last one comes nothing, or
// that Ctrl-Z and whatever follows it. Ctrl-Z ends the input where an LF
// does not end lines (Windows text).
void RequireLinesRebuildInput(std::string_view text, const std::vector<std::string>& lines,
                              bool lineFeedEndsLine) {
  const char* const ends = lineFeedEndsLine ? "\r\n" : "\r\x1A";
  const bool ctrlZEnds = !lineFeedEndsLine;
  const auto endsInput = [&](std::size_t i) { return ctrlZEnds && text[i] == kCtrlZ; };
  std::size_t at = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    Require(line.find_first_of(ends) == std::string::npos,
            "no line holds a line end or a Ctrl-Z that ends the input");
    Require(at < text.size() && !endsInput(at), "a line is read only while input remains");
    Require(text.substr(at, line.size()) == line, "each line stands where the last one ended");
    at += line.size();
    if (at < text.size() && text[at] == kCR) {
      ++at;
      if (at < text.size() && text[at] == kLF) ++at;
      continue;
    }
    if (lineFeedEndsLine && at < text.size() && text[at] == kLF) {
      ++at;
      continue;
    }
    Require(i + 1 == lines.size(), "only the last line may end without a CR");
  }
  Require(at == text.size() || endsInput(at),
          "the lines and their ends take the input up to its end or its first Ctrl-Z");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string_view text = fuzz::Bytes(data + 1, size - 1);
  for (bool lineFeedEndsLine : {false, true}) {
    const Feed feed{.lineFeedEndsLine = lineFeedEndsLine,
                    .blockSize = 1u + (choice & 0x0Fu),
                    .pieceLimit = (choice >> 4) & 0x07u,
                    .failAtEnd = (choice & 0x80u) != 0};

    const Reading whole = ReadAll(text, Feed{.lineFeedEndsLine = lineFeedEndsLine});
    RequireLinesRebuildInput(text, whole.lines, lineFeedEndsLine);
    Require(whole.pendingError == 0, "an empty read ends the input without an error");

    const Reading pieces = ReadAll(text, feed);
    Require(pieces.lines == whole.lines, "the lines do not depend on the block size");
    // Input that stops at a Ctrl-Z is never read to its end.
    const bool readsToEnd = lineFeedEndsLine || text.find(kCtrlZ) == std::string_view::npos;
    Require(pieces.pendingError == (feed.failAtEnd && readsToEnd ? kReadError : 0),
            "a failed read at the end leaves its error pending");
  }
  return 0;
}
