// Formatting of "%s", "%d" and "%%" with the run-time library's limit on the
// length of the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "win32/Win32.h"

namespace rtl {

/// The longest text that Format produces.
inline constexpr std::size_t kMaxFormatResult = 4096;

/// The longest message line: the format limit where paths stay under it;
/// none where paths have no practical limit, so that a message about a deep
/// path is shown whole (Win32::kMessagesLimited).
inline constexpr std::size_t kMaxMessageResult =
    Win32::kMessagesLimited ? kMaxFormatResult : SIZE_MAX;

/// One value for Format: a string for "%s", an integer for "%d".
using FormatArg = std::variant<std::string_view, std::int64_t>;

/// Fills the format with the arguments in order: "%s" takes a string, which
/// is inserted unchanged (a percent sign in it is never read as a
/// directive), "%d" an integer in decimal with a leading minus when negative,
/// "%%" gives one "%". Raises EConvertError with "Format result longer than
/// <limit> characters" when the result would exceed the limit
/// (kMaxFormatResult unless told), and with "Format '<format>' invalid or
/// incompatible with argument" for any other directive, a missing argument
/// or one of the wrong kind.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args,
                   std::size_t limit = kMaxFormatResult);

}  // namespace rtl
