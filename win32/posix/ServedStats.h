// The walk's side of the filed stats: those of the directory it is in,
// taken from the store a directory at a time and given out an entry at a
// time, so that the walk takes the lock the workers file under once a
// directory rather than once an entry.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "win32/posix/Identity.h"
#include "win32/posix/MetadataStore.h"

namespace Posix {

/// Not safe for threads: the walk's own.
class ServedStats {
 public:
  /// Holds up to some `mostBytes` of a directory's stats: what the walk
  /// took from the store leaves the store's bounds, and the workers file
  /// more in its place, so that what the walk holds of one large directory
  /// must be bounded as well: unbounded, it held all of a large
  /// directory's at the directory's end (bench/README.md, "The workers
  /// never cost an answer, and the table of descriptors").
  explicit ServedStats(std::size_t mostBytes) noexcept : mostBytes_(mostBytes) {}

  /// The stat filed of `name`, an entry of `directory`; nothing when none
  /// was filed. `takeStats(done)` gives what the store holds of `directory`
  /// now (MetadataStore::TakeStats) and takes `done`, the stats held before,
  /// to be freed by a worker: the walk should not spend its time on freeing
  /// the workers' memory. It is asked when the walk is in another directory
  /// than before, and, while `moreToCome` (the workers are still at work),
  /// again for a name not held, since they may have filed more of a large
  /// directory meanwhile; once they have stopped, that would only take the
  /// store's lock again for every entry of a directory. Past `mostBytes`,
  /// those held are let go of before more are taken: the walk asks for its
  /// entries in the order they were filed, and has passed most of them.
  template <typename TakeStats>
  std::optional<FiledStat> Take(const Identity& directory, std::string_view name, bool moreToCome,
                                TakeStats takeStats) {
    if (!held_ || !SameIdentity(*held_, directory)) {
      held_.reset();
      stats_ = takeStats(std::exchange(stats_, {}));
      held_ = directory;
    } else if (const FiledStat* filed = stats_.Find(name)) {
      return *filed;
    } else if (!moreToCome) {
      return std::nullopt;
    } else if (stats_.Bytes() >= mostBytes_) {
      stats_ = takeStats(std::exchange(stats_, {}));
    } else {
      stats_.Merge(takeStats(FiledStats()));
    }
    const FiledStat* filed = stats_.Find(name);
    if (filed == nullptr) return std::nullopt;
    return *filed;
  }

 private:
  const std::size_t mostBytes_;
  std::optional<Identity> held_;
  FiledStats stats_;
};

}  // namespace Posix
