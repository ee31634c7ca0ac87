// The stats that the read-ahead's workers took of a directory's entries,
// and the listings they read, kept for the walk to take instead of making
// the same calls again (StatStore.cpp).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "win32/posix/Descriptor.h"
#include "win32/posix/DirectoryTimes.h"
#include "win32/posix/FiledListing.h"
#include "win32/posix/FiledStats.h"
#include "win32/posix/Identity.h"
#include "win32/posix/SpareNodes.h"

namespace Posix {

/// Stats filed under their directory's identity and the entry's name, and
/// listings under their directory's identity, in a window of the walk's
/// order bounded in bytes and in directories held: no more
/// is to be begun once the store holds as much as its bounds, and what was
/// begun is filed up to twice that, so that the work of the several
/// workers busy when it fills up is not lost. Each
/// directory is held open (by one descriptor, for its stats and its listing
/// alike) while anything of it is filed, so that no
/// other directory can take its identity in the meantime: a stat found under
/// the identity of the directory the walk is in is one of that very
/// directory's entries, and a listing found so is that very directory's.
/// The nodes of the records let go of are kept for the next ones filed
/// (SpareNodes.h), and what they still held is kept for a worker to free.
/// Not safe for threads: its owner locks it.
class StatStore {
 public:
  StatStore(std::size_t mostBytes, std::size_t mostDirectories) noexcept
      : mostBytes_(mostBytes),
        mostDirectories_(mostDirectories),
        spareDirectories_(kSpareRecords),
        spareDirectoryIndex_(kSpareRecords),
        spareListings_(kSpareRecords),
        spareListingIndex_(kSpareRecords),
        sparePins_(kSpareRecords) {}
  StatStore(const StatStore&) = delete;
  StatStore& operator=(const StatStore&) = delete;

  /// Whether more work may be begun.
  bool HasRoom() const noexcept { return bytes_ < mostBytes_ && Held() < mostDirectories_; }
  /// Whether enough was taken that the workers waiting for room should
  /// go on: a quarter of the bounds, so that they are not woken for each
  /// entry the walk takes.
  bool HasMuchRoom() const noexcept {
    return bytes_ < mostBytes_ / 4 * 3 && Held() < mostDirectories_ / 4 * 3;
  }
  std::size_t bytes() const noexcept { return bytes_; }
  /// The bound of directories held: up to twice as many are held open.
  std::size_t mostDirectories() const noexcept { return mostDirectories_; }
  /// The directories held open, for their stats or for their listing.
  std::size_t directories() const noexcept { return Held(); }

  /// Files `stats` of entries of the directory `identity`, whose entries
  /// come at `place` in the walk's order (places compare byte by byte), read
  /// after `start`. A directory that the store does not hold yet takes
  /// `pin`, a descriptor of it, and is filed only with one. The workers
  /// build the table outside the store's lock and the store takes it
  /// whole, so that filing costs the lock little. Nothing is filed at twice
  /// the bounds, and a table a worker files holds at most a batch of names;
  /// gives how many were filed.
  std::size_t File(const Identity& identity, std::string_view place, const ListingStart& start,
                   Descriptor& pin, FiledStats&& stats);

  /// Whether the stats of a directory read after `start` may still be
  /// served; `directory` is the descriptor that the store holds of it.
  using StillServed = std::function<bool(int directory, const ListingStart& start)>;

  /// Every stat filed of entries of the directory `identity`, taken out of
  /// the store at once, which lets go of every directory that comes before
  /// that one in the walk's order: the walk has passed them. The walk takes
  /// a directory's stats whole rather than one by one, so that it takes the
  /// lock that the workers file under once a directory, not once an entry.
  /// `stillServed` tells whether they are served at all; if not, they are
  /// let go of, and nothing is given.
  FiledStats TakeStats(const Identity& identity, const StillServed& stillServed);

  /// Files `listing`, every record of the directory `identity`, whose
  /// listing comes at `place` in the walk's order, and takes it, and `pin`,
  /// a descriptor of that directory, when it does not hold the directory
  /// yet; false, both left as they are, when the
  /// store is at twice its bounds or holds a listing of it already.
  bool FileListing(const Identity& identity, std::string_view place, Descriptor& pin,
                   FiledListing& listing);

  /// The listing filed of the directory `identity`, taken out of the store,
  /// which lets go of everything that comes before it in the walk's order;
  /// nothing when there is none, or when `stillServed` says it is no longer
  /// current (it is let go of then).
  std::optional<FiledListing> TakeListing(const Identity& identity, const StillServed& stillServed);

  /// Keeps `stats`, which the walk is done with, for a worker to free.
  void Retire(FiledStats&& stats) noexcept;

  /// What the store and the walk let go of, for a worker to close and free
  /// out of the lock: a close costs a system call, which the walk should
  /// not make for the store once a directory, and the walk should not spend
  /// its time on freeing the workers' memory.
  struct Retired {
    std::vector<Descriptor> descriptors;
    std::vector<FiledStats> stats;
    std::vector<FiledListing> listings;  // let go of without being taken

    /// Closes and frees all it holds; its lists keep their room.
    void Clear() noexcept {
      descriptors.clear();
      stats.clear();
      listings.clear();
    }
  };
  /// Gives what was let go of since the last call for `emptied`, whose
  /// lists the store fills next, in their room.
  void SwapRetired(Retired& emptied) noexcept { std::swap(retired_, emptied); }

  /// Lets go of everything, and closes every directory held.
  void Clear() noexcept;

 private:
  struct Directory {
    Identity identity;
    ListingStart start;  // the earliest of its filings'
    FiledStats stats;
    std::size_t bytes = 0;
  };
  using ByPlace = std::multimap<std::string, Directory, std::less<>>;
  struct Listing {
    Identity identity;
    FiledListing listing;
    std::size_t bytes = 0;
  };
  using ListingsByPlace = std::multimap<std::string, Listing, std::less<>>;
  struct IdentityHash {
    std::size_t operator()(const Identity& identity) const noexcept {
      return std::hash<dev_t>{}(identity.device) * 31 + std::hash<ino_t>{}(identity.inode);
    }
  };
  struct SameIdentity {
    bool operator()(const Identity& a, const Identity& b) const noexcept {
      return Posix::SameIdentity(a, b);
    }
  };

  // A descriptor of a directory, and how many of the store's records of it
  // (its stats, its listing) rest on it.
  struct Pin {
    Descriptor descriptor;
    unsigned users = 0;
  };
  using DirectoryIndex =
      std::unordered_map<Identity, ByPlace::iterator, IdentityHash, SameIdentity>;
  using ListingIndex =
      std::unordered_map<Identity, ListingsByPlace::iterator, IdentityHash, SameIdentity>;
  using Pins = std::unordered_map<Identity, Pin, IdentityHash, SameIdentity>;

  // Records let go of, kept for the next filings (SpareNodes.h). Over the
  // 200,000- and the 2,000,004-entry trees the store held at most some 330
  // records of each kind at once, and every node came back as a spare: no
  // record was allocated after the first 330, nor freed before the end.
  static constexpr std::size_t kSpareRecords = 512;

  std::size_t Held() const noexcept { return pins_.size(); }
  // Held and let go of but not closed yet: what the store may not exceed
  // in descriptors.
  std::size_t Open() const noexcept { return pins_.size() + retired_.descriptors.size(); }
  // Holds the directory `identity` for one more record: by the descriptor
  // held already, else by `pin`, which it takes; false when there is none.
  bool Hold(const Identity& identity, Descriptor& pin);
  void LetGo(const Identity& identity) noexcept;
  int PinOf(const Identity& identity) const { return pins_.at(identity).descriptor.get(); }
  ByPlace::iterator Find(const Identity& identity);
  // Puts `record` in `places` at `place`, in a spare node when one is kept.
  template <typename Places>
  static typename Places::iterator PutAt(Places& places, SpareNodes<Places>& spares,
                                         std::string_view place,
                                         typename Places::mapped_type&& record) {
    typename Places::node_type node = spares.Take();
    if (node.empty()) return places.emplace(std::string(place), std::move(record));
    node.key().assign(place);
    node.mapped() = std::move(record);
    return places.insert(std::move(node));
  }
  // Puts `value` in `index` under `identity`, which it does not hold yet,
  // in a spare node when one is kept.
  template <typename Index>
  static void PutIn(Index& index, SpareNodes<Index>& spares, const Identity& identity,
                    typename Index::mapped_type&& value) {
    typename Index::node_type node = spares.Take();
    if (node.empty()) {
      index.emplace(identity, std::move(value));
      return;
    }
    node.key() = identity;
    node.mapped() = std::move(value);
    index.insert(std::move(node));
  }
  // What a record let go of still holds, kept for a worker to free, so that
  // its node is kept empty.
  void RetireContents(Directory& directory) noexcept { Retire(std::move(directory.stats)); }
  void RetireContents(Listing& listing) noexcept;
  // Forgets one record of `places` (the directories' stats, or the
  // listings), which `byIdentity` indexes; their nodes are kept as spares.
  template <typename Places, typename Index>
  void Forget(Places& places, SpareNodes<Places>& spareRecords, Index& byIdentity,
              SpareNodes<Index>& spareIndex, typename Places::iterator record) noexcept {
    const Identity identity = record->second.identity;
    bytes_ -= record->second.bytes;
    RetireContents(record->second);
    spareIndex.Keep(byIdentity.extract(identity));
    spareRecords.Keep(places.extract(record));
    LetGo(identity);
  }
  void Forget(ByPlace::iterator directory) noexcept {
    Forget(directories_, spareDirectories_, byIdentity_, spareDirectoryIndex_, directory);
  }
  void Forget(ListingsByPlace::iterator listing) noexcept {
    Forget(listings_, spareListings_, listingByIdentity_, spareListingIndex_, listing);
  }
  // Lets go of the records of `places` that come before `place`.
  template <typename Places>
  void PassTo(Places& places, std::string_view place) noexcept {
    while (!places.empty() && places.begin()->first < place) Forget(places.begin());
  }
  // Lets go of the stats and the listings that come before `place`.
  void PassTo(std::string_view place) noexcept {
    PassTo(directories_, place);
    PassTo(listings_, place);
  }

  const std::size_t mostBytes_;
  const std::size_t mostDirectories_;
  std::size_t bytes_ = 0;
  ByPlace directories_;
  DirectoryIndex byIdentity_;
  ListingsByPlace listings_;
  ListingIndex listingByIdentity_;
  Pins pins_;
  Retired retired_;
  SpareNodes<ByPlace> spareDirectories_;
  SpareNodes<DirectoryIndex> spareDirectoryIndex_;
  SpareNodes<ListingsByPlace> spareListings_;
  SpareNodes<ListingIndex> spareListingIndex_;
  SpareNodes<Pins> sparePins_;
};

}  // namespace Posix
