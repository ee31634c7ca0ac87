/*
 * Expands a format in one pass, taking the arguments strictly from left to right, and reports each
 * failure through RaiseConvertError. The text is returned only when it is whole, so a caller never
 * receives part of it. Arguments left over after the last directive are ignored.
 */
#include "rtl/Format.h"

#include <charconv>

#include "rtl/Exceptions.h"

namespace rtl {

namespace {

[[noreturn]] void RaiseInvalidFormat(std::string_view format) {
  RaiseConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

void AppendInteger(std::string& out, std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion always fits
  // and its error code needs no check.
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

}  // namespace

std::string Format(std::string_view format, std::initializer_list<FormatArg> args,
                   std::size_t limit) {
  std::string out;
  const FormatArg* next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i == format.size()) RaiseInvalidFormat(format);
    char directive = format[i];
    if (directive == '%') {
      out += '%';
      continue;
    }
    if (next == args.end()) RaiseInvalidFormat(format);
    const FormatArg& arg = *next++;
    if (directive == 's' && std::holds_alternative<std::string_view>(arg)) {
      out += std::get<std::string_view>(arg);
    } else if (directive == 'd' && std::holds_alternative<std::int64_t>(arg)) {
      AppendInteger(out, std::get<std::int64_t>(arg));
    } else {
      RaiseInvalidFormat(format);
    }
  }
  // Checked once the text is complete; a result of exactly the limit passes.
  if (out.size() > limit) {
    std::string message = "Format result longer than ";
    AppendInteger(message, static_cast<std::int64_t>(limit));
    RaiseConvertError(message + " characters");
  }
  return out;
}

}  // namespace rtl
