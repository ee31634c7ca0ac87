// The user specifications of /o: as the local system's accounts read them.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/tarvex.h"
#include "platform/Security.h"
#include "rtl/Strings.h"
#include "win32/Win32.h"

namespace tarvex {

namespace {

constexpr char kNegation = '~';
// The string form of a SID, lower-cased like every specification.
constexpr std::string_view kSidStart = "s-1-";
constexpr std::string_view kSidCharacters = "0123456789abcdefx-";
constexpr std::string_view kDigits = "0123456789";

// Names that no account bears, as given, each once.
std::vector<std::string>& UnknownNames() {
  static std::vector<std::string> names;
  return names;
}

bool IsSidString(std::string_view name) {
  return name.size() > kSidStart.size() && name.starts_with(kSidStart) &&
         name.find_first_not_of(kSidCharacters, kSidStart.size()) == std::string_view::npos;
}

// A decimal number that fits an account number, as chown reads one.
std::optional<std::uint32_t> AccountNumber(std::string_view name) {
  if (name.empty() || name.find_first_not_of(kDigits) != std::string_view::npos) return {};
  std::uint32_t number = 0;
  const char* end = name.data() + name.size();
  const auto [stop, error] = std::from_chars(name.data(), end, number);
  if (error != std::errc() || stop != end) return {};
  return number;
}

void NoteUnknown(std::string name) {
  std::vector<std::string>& names = UnknownNames();
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    names.push_back(std::move(name));
  }
}

}  // namespace

std::string UserSpecification(std::string_view given) {
  std::string spec = rtl::LowerCase(given);
  if (!Win32::kPosixOptions) return spec;
  const std::size_t nameStart = !given.empty() && given.front() == kNegation ? 1 : 0;
  const std::string name(given.substr(nameStart));
  const std::string lowered = spec.substr(nameStart);
  // The account lookup knows names without regard to case, as the filter
  // compares them.
  if (name.empty() || IsSidString(lowered) || Security::AccountExists(name)) return spec;
  if (const std::optional<std::uint32_t> number = AccountNumber(name)) {
    spec.resize(nameStart);
    spec += rtl::LowerCase(Win32::kAccountNumberSidPrefix);
    spec += std::to_string(*number);
    return spec;
  }
  NoteUnknown(name);
  return spec;
}

void StopAtUnknownAccounts() {
  std::vector<std::string> names = std::move(UnknownNames());
  UnknownNames().clear();
  if (names.empty()) return;
  // A typo in a negated name would list everything, and whatever the list
  // is piped into would act on all of it: as find -user and fd --owner do,
  // the run stops before it scans.
  for (const std::string& name : names) ErrorMsg(name + ": no such account", 0);
  ExitProgram(1);
}

}  // namespace tarvex
