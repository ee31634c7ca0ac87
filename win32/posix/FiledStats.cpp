/*
 * Keeps stats by name in the order they were added, the names run together in one string. Find
 * first tries the entry after the last one found, so lookups in the order of adding need no
 * hashing. Only when that misses does Lookup build or extend a hash index.
 */
#include "win32/posix/FiledStats.h"

#include <functional>
#include <limits>
#include <stdexcept>

Posix::FiledStats::FiledStats(std::initializer_list<std::pair<std::string_view, FiledStat>> stats) {
  for (const auto& [name, stat] : stats) Add(name, stat);
}

void Posix::FiledStats::Add(std::string_view name, FiledStat stat) {
  // The index numbers entries in 32 bits: some 4,000 million, far more
  // than a directory holds.
  if (entries_.size() >= std::numeric_limits<std::uint32_t>::max() - 1) {
    throw std::length_error("too many filed stats");
  }
  // The entry notes where its name will begin, so it must be made before the name is appended.
  entries_.push_back({names_.size(), static_cast<std::uint32_t>(name.size()), stat});
  names_.append(name);
}

void Posix::FiledStats::Merge(FiledStats&& other) {
  if (empty()) {
    *this = std::move(other);
  } else {
    other.ForEach([this](std::string_view name, FiledStat stat) { Add(name, stat); });
  }
  other = FiledStats();
}

const Posix::FiledStat* Posix::FiledStats::Find(std::string_view name) {
  std::size_t found = next_;
  if (found >= entries_.size() || NameOf(entries_[found]) != name) found = Lookup(name);
  if (found == kNotFound) return nullptr;
  next_ = found + 1;
  // This points into `entries_`, so a later Add that makes it grow leaves the pointer dangling.
  return &entries_[found].stat;
}

std::size_t Posix::FiledStats::Bytes() const noexcept {
  return sizeof(*this) + names_.capacity() + entries_.capacity() * sizeof(Entry) +
         index_.capacity() * sizeof(std::uint32_t);
}

std::size_t Posix::FiledStats::Lookup(std::string_view name) {
  if (entries_.empty()) return kNotFound;
  // At most half the slots are filled, so a probe in SlotOf meets an empty one and ends. The size
  // stays a power of two for its mask: 20 entries get 64 slots, and the 33rd forces a rebuild with
  // 128.
  if (index_.size() < 2 * entries_.size()) {
    std::size_t slots = 16;
    while (slots < 2 * entries_.size()) slots *= 2;
    index_.assign(slots, 0);
    indexed_ = 0;
  }
  // An entry whose name an earlier one has stays out: that one is found.
  for (; indexed_ < entries_.size(); ++indexed_) {
    const std::size_t slot = SlotOf(NameOf(entries_[indexed_]));
    // Slots hold the entry's number plus one, since 0 marks an empty slot.
    if (index_[slot] == 0) index_[slot] = static_cast<std::uint32_t>(indexed_ + 1);
  }
  const std::uint32_t entry = index_[SlotOf(name)];
  return entry == 0 ? kNotFound : entry - 1;
}

// The index's slot of `name`, or the empty slot where it would go.
std::size_t Posix::FiledStats::SlotOf(std::string_view name) const {
  const std::size_t mask = index_.size() - 1;
  std::size_t slot = std::hash<std::string_view>{}(name)&mask;
  while (index_[slot] != 0 && NameOf(entries_[index_[slot] - 1]) != name) slot = (slot + 1) & mask;
  return slot;
}
