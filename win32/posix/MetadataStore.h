// The stats that the read-ahead's workers took of a directory's entries,
// and the listings they read, kept for the walk to take instead of making
// the same calls again (MetadataStore.cpp).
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
class MetadataStore {
 public:
  MetadataStore(std::size_t mostBytes, std::size_t mostDirectories) noexcept
      : mostBytes_(mostBytes),
        mostDirectories_(mostDirectories),
        spareRecords_(2 * kSpareRecords),
        spareIndex_(2 * kSpareRecords),
        sparePins_(kSpareRecords) {}
  MetadataStore(const MetadataStore&) = delete;
  MetadataStore& operator=(const MetadataStore&) = delete;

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
  /// current (it is let go of then). Its descriptor, if it has one, stays
  /// for a worker to close.
  std::optional<FiledListing> TakeListing(const Identity& identity, const StillServed& stillServed);

  /// The listing filed of the directory `identity` with its descriptor,
  /// taken out of the store as TakeListing takes it, for the walk to enter
  /// the directory by and to judge; nothing, and the store left as it is,
  /// when none was filed with one.
  std::optional<FiledListing> TakeListingToEnter(const Identity& identity) noexcept;

  /// Keeps `stats`, which the walk is done with, for a worker to free.
  void Retire(FiledStats&& stats) noexcept;

  /// Takes `fd`, a descriptor the walk is done with, for a worker to close;
  /// false, `fd` left as it is, when the store holds as many descriptors
  /// open as it may.
  bool Retire(Descriptor& fd) noexcept;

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
  // What a record holds of its directory: the stats of its entries, or its
  // listing. Both kinds lie in one window, by their places in the walk's
  // order, and go by the same rules: bounded together, let go of as the
  // walk passes them, each holding the directory open.
  enum class Kind : unsigned char { kStats, kListing };
  struct Record {
    Identity identity;
    Kind kind = Kind::kStats;
    ListingStart start;  // the earliest of its filings'
    FiledStats stats;
    FiledListing listing;
    std::size_t bytes = 0;
  };
  using ByPlace = std::multimap<std::string, Record, std::less<>>;
  struct Key {
    Identity identity;
    Kind kind;
  };
  struct IdentityHash {
    std::size_t operator()(const Identity& identity) const noexcept {
      // Multiplied by an odd number, the device's hash loses none of its
      // bits, so identities that differ in their device alone hash apart.
      return std::hash<dev_t>{}(identity.device) * 31 + std::hash<ino_t>{}(identity.inode);
    }
    std::size_t operator()(const Key& key) const noexcept {
      return (*this)(key.identity) * 2 + static_cast<std::size_t>(key.kind);
    }
  };
  struct SameIdentity {
    bool operator()(const Identity& a, const Identity& b) const noexcept {
      return Posix::SameIdentity(a, b);
    }
    bool operator()(const Key& a, const Key& b) const noexcept {
      return a.kind == b.kind && Posix::SameIdentity(a.identity, b.identity);
    }
  };

  // A descriptor of a directory, and how many of the store's records of it
  // (its stats, its listing) rest on it.
  struct Pin {
    Descriptor descriptor;
    unsigned users = 0;
  };
  using Index = std::unordered_map<Key, ByPlace::iterator, IdentityHash, SameIdentity>;
  using Pins = std::unordered_map<Identity, Pin, IdentityHash, SameIdentity>;

  // Records let go of, kept for the next filings (SpareNodes.h), for each
  // kind (the pins: for each directory): more than the store held of each
  // kind at once over the largest trees measured, so that none is
  // allocated once that many were, nor freed before the end
  // (bench/README.md, "Spare nodes for the store's records").
  static constexpr std::size_t kSpareRecords = 512;

  std::size_t Held() const noexcept { return pins_.size(); }
  // Held and let go of but not closed yet: what the store may not exceed
  // in descriptors.
  std::size_t Open() const noexcept {
    return pins_.size() + listingDescriptors_ + retired_.descriptors.size();
  }
  // Keeps the descriptor that `listing` holds, if any, for a worker to
  // close; the listing no longer holds it.
  void RetireDescriptorOf(FiledListing& listing) noexcept;
  // Holds the directory `identity` for one more record: by the descriptor
  // held already, else by `pin`, which it takes; false when there is none.
  bool Hold(const Identity& identity, Descriptor& pin);
  void LetGo(const Identity& identity) noexcept;
  int PinOf(const Identity& identity) const { return pins_.at(identity).descriptor.get(); }
  ByPlace::iterator Find(const Identity& identity, Kind kind);
  // Puts a new record of `kind` of the directory `identity` at `place`,
  // holding the directory by `pin` when it does not yet, in spare nodes
  // where some are kept; the window's end when it cannot hold the
  // directory.
  ByPlace::iterator Put(const Identity& identity, Kind kind, std::string_view place,
                        Descriptor& pin, std::size_t bytes);
  // What a record let go of still holds, kept for a worker to free, so that
  // its node is kept empty.
  void RetireContents(Record& record) noexcept;
  // Forgets one record; its nodes are kept as spares.
  void Forget(ByPlace::iterator record) noexcept;
  // Lets go of the records that come before `place`.
  void PassTo(std::string_view place) noexcept {
    while (!records_.empty() && records_.begin()->first < place) Forget(records_.begin());
  }

  const std::size_t mostBytes_;
  const std::size_t mostDirectories_;
  std::size_t bytes_ = 0;
  // The descriptors that the listings filed hold, for the walk.
  std::size_t listingDescriptors_ = 0;
  ByPlace records_;
  Index index_;
  Pins pins_;
  Retired retired_;
  SpareNodes<ByPlace> spareRecords_;
  SpareNodes<Index> spareIndex_;
  SpareNodes<Pins> sparePins_;
};

}  // namespace Posix
