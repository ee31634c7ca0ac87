// The stats a worker took of a directory's entries, as one flat table
// (FiledStats.cpp).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Posix {

/// What the walk needs of an entry's stat.
struct FiledStat {
  uid_t owner = 0;
  bool directory = false;
  off_t size = 0;  // for the census of /c
};

/// Stats of one directory's entries, by name. The names sit in one block
/// and the stats in one array, in the order they were added, which is the
/// order of the directory's listing: filing a batch allocates nothing per
/// entry, and the walk, which asks for its entries in that order, finds
/// each at the place after the last one it found, without hashing its
/// name. Only a name asked for out of that order is looked up in an index
/// of every name, built then. A name added twice, which two jobs that read
/// the same entry would file, is found with either of its stats, each of
/// them true of it during the run. Not safe for threads: one owner at a
/// time.
class FiledStats {
 public:
  FiledStats() = default;
  FiledStats(std::initializer_list<std::pair<std::string_view, FiledStat>> stats);

  void Add(std::string_view name, FiledStat stat);
  /// Adds every stat of `other`, which is left empty.
  void Merge(FiledStats&& other);
  /// The stat filed of `name`, or null; valid until the next Add or Merge.
  const FiledStat* Find(std::string_view name);

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  /// The memory the table holds.
  std::size_t Bytes() const noexcept;

  /// Calls `visit(name, stat)` for each entry, in the order added.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const Entry& entry : entries_) visit(NameOf(entry), entry.stat);
  }

 private:
  struct Entry {
    std::size_t offset;
    std::uint32_t length;
    FiledStat stat;
  };
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

  std::string_view NameOf(const Entry& entry) const noexcept {
    return std::string_view(names_).substr(entry.offset, entry.length);
  }
  std::size_t Lookup(std::string_view name);
  std::size_t SlotOf(std::string_view name) const;

  std::string names_;
  std::vector<Entry> entries_;
  // Open addressing: each slot an entry's number plus one, or 0; a power
  // of two at least twice the entries indexed. Empty until first needed.
  std::vector<std::uint32_t> index_;
  std::size_t indexed_ = 0;  // the entries in the index: the first ones
  std::size_t next_ = 0;     // where the next name asked for is expected
};

}  // namespace Posix
