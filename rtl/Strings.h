// Lower-casing and the string list of the run-time library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

/// A new string of the same length, every character lowered by the system's
/// rules for its ANSI character set (CharLowerBuffA over the whole length).
std::string LowerCase(std::string_view text);

/// An unsorted list of strings in the order of addition; every string is
/// accepted, duplicates and empty strings included.
class TStringList {
 public:
  void Add(std::string text) { items_.push_back(std::move(text)); }
  std::size_t Count() const noexcept { return items_.size(); }
  /// The string at a 0-based position below Count().
  const std::string& operator[](std::size_t index) const { return items_.at(index); }

 private:
  std::vector<std::string> items_;
};

}  // namespace rtl
