// The owner census of /c: who owns how much of what the scan matched.
//
// One tally per owner, not a record per entry: a census of a tree of
// millions of entries takes the memory of its few owners. Consecutive
// matches mostly share their owner, so the tally of the last one is at hand
// without a lookup.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/tarvex.h"
#include "rtl/IOCheck.h"
#include "rtl/StdOut.h"
#include "win32/Win32.h"

namespace tarvex {

namespace {

struct Tally {
  std::int64_t entries = 0;
  std::int64_t bytes = 0;
};

struct Census {
  std::unordered_map<std::string, Tally> owners;
  // The last owner counted; the map's nodes never move.
  const std::string* lastOwner = nullptr;
  Tally* lastTally = nullptr;
};

Census& TheCensus() {
  static Census census;
  return census;
}

using Row = std::pair<const std::string*, Tally>;

bool ComesFirst(const Row& a, const Row& b) {
  if (a.second.bytes != b.second.bytes) return a.second.bytes > b.second.bytes;
  return *a.first < *b.first;
}

// Right-aligned in a column of `width` characters.
void AppendNumber(std::string& line, std::int64_t number, std::size_t width) {
  const std::string digits = std::to_string(number);
  line.append(width > digits.size() ? width - digits.size() : 0, ' ');
  line += digits;
}

void WriteRow(const Tally& tally, std::string_view owner, std::size_t entriesWidth,
              std::size_t bytesWidth) {
  std::string line;
  AppendNumber(line, tally.entries, entriesWidth);
  line += ' ';
  AppendNumber(line, tally.bytes, bytesWidth);
  line += ' ';
  // A terminal would act on the control bytes a name may hold.
  line += rtl::StdOutIsTerminal() ? Win32::PrintableOnTerminal(owner) : std::string(owner);
  rtl::WriteLine(line);
  rtl::IOCheck();
}

}  // namespace

void CountInCensus(std::string_view owner, bool directory, std::int64_t size) {
  Census& census = TheCensus();
  if (census.lastOwner == nullptr || *census.lastOwner != owner) {
    auto [at, added] = census.owners.try_emplace(std::string(owner));
    census.lastOwner = &at->first;
    census.lastTally = &at->second;
  }
  ++census.lastTally->entries;
  if (!directory) census.lastTally->bytes += size;
}

void WriteCensus() {
  const Census& census = TheCensus();
  std::vector<Row> rows;
  rows.reserve(census.owners.size());
  Tally total;
  for (const auto& [owner, tally] : census.owners) {
    rows.emplace_back(&owner, tally);
    total.entries += tally.entries;
    total.bytes += tally.bytes;
  }
  std::sort(rows.begin(), rows.end(), ComesFirst);
  // No count is larger than its total: the totals set the columns' widths.
  const std::size_t entriesWidth = std::to_string(total.entries).size();
  const std::size_t bytesWidth = std::to_string(total.bytes).size();
  for (const Row& row : rows) WriteRow(row.second, *row.first, entriesWidth, bytesWidth);
  WriteRow(total, "total", entriesWidth, bytesWidth);
}

}  // namespace tarvex
