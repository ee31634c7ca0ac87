// The message line's format "%s: %s": the arguments go in byte for byte,
// percent signs and all, up to the 4096-character limit, and past it the
// result is refused with the one message for it.
//
// First byte: the length of the prefix, which follows it. Second byte: with
// bit 7 set the message is stretched, by repeating it, to a length near the
// limit (bits 0-4 say how near); else the rest is the message as it stands.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "tests/fuzz/Property.h"

namespace {

using fuzz::Require;

constexpr std::size_t kLimit = 4096;

// Repeats the text (percent signs when it is empty) to the length.
std::string Stretched(std::string_view text, std::size_t length) {
  if (text.empty()) text = "%";
  std::string out;
  while (out.size() < length) out += text.substr(0, length - out.size());
  return out;
}

std::string MessageFor(std::uint8_t choice, std::string_view text, std::size_t prefixLength) {
  if ((choice & 0x80u) == 0) return std::string(text);
  const std::size_t room = kLimit - 2 - prefixLength;  // what a line at the limit leaves
  const int offset = static_cast<int>(choice & 0x1Fu) - 16;
  return Stretched(text, static_cast<std::size_t>(static_cast<int>(room) + offset));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view rest = fuzz::Bytes(data + 2, size - 2);
  const std::string_view prefix = rest.substr(0, data[0]);
  const std::string message = MessageFor(data[1], rest.substr(prefix.size()), prefix.size());
  const std::string expected = std::string(prefix) + ": " + message;

  std::optional<std::string> result;
  try {
    result = rtl::Format("%s: %s", {prefix, message});
  } catch (const rtl::EConvertError& error) {
    Require(error.Message() == "Format result longer than 4096 characters",
            "a refused result says why");
  }
  Require(result.has_value() == (expected.size() <= kLimit),
          "the result is refused exactly when it would exceed 4096 characters");
  Require(!result || *result == expected,
          "the arguments are inserted byte for byte, percent signs never read as directives");
  return 0;
}
