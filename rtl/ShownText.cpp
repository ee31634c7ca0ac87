#include "rtl/ShownText.h"

namespace rtl {

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kC1Last = 0x9F;

void AppendHexEscape(std::string& shown, unsigned char byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  shown += "\\x";
  shown += kDigits[byte >> 4];
  shown += kDigits[byte & 0x0F];
}

}  // namespace

std::string EscapedControls(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const bool c1 = byte == kC1Lead && at + 1 < text.size() &&
                    static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[at + 1]) <= kC1Last;
    if (c1) {
      AppendHexEscape(shown, byte);
      AppendHexEscape(shown, static_cast<unsigned char>(text[++at]));
    } else if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if (byte == 0x1B) {
      shown += "\\e";
    } else if (byte < kFirstPrintable || byte == kDelete) {
      AppendHexEscape(shown, byte);
    } else {
      shown += text[at];
    }
  }
  return shown;
}

}  // namespace rtl
