/*
 * Keeps stats and listings of directories until the walk takes them or passes their place. A
 * record lies in records_ by place, is found through index_ by identity and kind, and rests on a
 * counted descriptor in pins_; Put adds to the three together and Forget undoes that. Taking runs
 * through Find, then PassTo, which drops the earlier records, then a move of the contents and
 * Forget. What is dropped goes to retired_ instead of being freed on the spot, and emptied nodes
 * go to the spares that Put draws on first.
 */
#include "win32/posix/MetadataStore.h"

#include <new>
#include <utility>

namespace {

// What a directory costs before any of its entries.
constexpr std::size_t kDirectoryBytes = 256;

}  // namespace

Posix::MetadataStore::ByPlace::iterator Posix::MetadataStore::Find(const Identity& identity,
                                                                   Kind kind) {
  const auto known = index_.find(Key{identity, kind});
  return known == index_.end() ? records_.end() : known->second;
}

// Takes `pin` only for a directory not held yet; otherwise it counts one more user and leaves
// `pin` with the caller. A directory with both stats and a listing filed has two users and one
// descriptor here.
bool Posix::MetadataStore::Hold(const Identity& identity, Descriptor& pin) {
  if (const auto held = pins_.find(identity); held != pins_.end()) {
    ++held->second.users;
    return true;
  }
  if (!pin.open()) return false;
  Pins::node_type node = sparePins_.Take();
  if (node.empty()) {
    pins_.emplace(identity, Pin{std::move(pin), 1});
    return true;
  }
  node.key() = identity;
  node.mapped() = Pin{std::move(pin), 1};
  pins_.insert(std::move(node));
  return true;
}

// The directory must be held, as the lookup is not checked. With two users the first call only
// counts down to 1; the second retires the descriptor.
void Posix::MetadataStore::LetGo(const Identity& identity) noexcept {
  const auto held = pins_.find(identity);
  if (--held->second.users != 0) return;
  try {
    retired_.descriptors.push_back(std::move(held->second.descriptor));
  } catch (const std::bad_alloc&) {
    // Closed here, then, and not by a spare node's next owner.
    held->second.descriptor.Reset();
  }
  sparePins_.Keep(pins_.extract(held));
}

// The caller makes sure that no record of this identity and kind exists, since the index holds one
// for each pair. A throw undoes the steps in reverse: the record if the index fails, then the hold
// on the directory. bytes_ is raised only once both are in.
Posix::MetadataStore::ByPlace::iterator Posix::MetadataStore::Put(const Identity& identity,
                                                                  Kind kind, std::string_view place,
                                                                  Descriptor& pin,
                                                                  std::size_t bytes) {
  if (!Hold(identity, pin)) return records_.end();
  try {
    ByPlace::iterator record;
    if (ByPlace::node_type node = spareRecords_.Take(); !node.empty()) {
      node.key().assign(place);
      node.mapped() = Record{identity, kind, {}, {}, {}, 0};
      record = records_.insert(std::move(node));
    } else {
      record = records_.emplace(std::string(place), Record{identity, kind, {}, {}, {}, 0});
    }
    try {
      if (Index::node_type node = spareIndex_.Take(); !node.empty()) {
        node.key() = Key{identity, kind};
        // A multimap's iterators stay valid while other records come and go, so the index can keep
        // them.
        node.mapped() = record;
        index_.insert(std::move(node));
      } else {
        index_.emplace(Key{identity, kind}, record);
      }
    } catch (...) {
      records_.erase(record);
      throw;
    }
    record->second.bytes = bytes;
    bytes_ += bytes;
    return record;
  } catch (...) {
    LetGo(identity);
    throw;
  }
}

std::size_t Posix::MetadataStore::File(const Identity& identity, std::string_view place,
                                       const ListingStart& start, Descriptor& pin,
                                       FiledStats&& stats) {
  // Asked before the new bytes are added, so one filing may carry the total past twice the bound.
  if (stats.empty() || bytes_ >= 2 * mostBytes_) return 0;
  auto record = Find(identity, Kind::kStats);
  if (record == records_.end()) {
    // Counts descriptors, not directories: with a bound of 100, 120 pins, 50 descriptors of
    // listings and 30 retired ones make 200, and a new record is refused.
    if (Open() >= 2 * mostDirectories_) return 0;
    record = Put(identity, Kind::kStats, place, pin, kDirectoryBytes + place.size());
    if (record == records_.end()) return 0;
    record->second.start = start;
  } else if (Posix::Before(start.steady, record->second.start.steady)) {
    // The earliest start stands for all batches: after starts of 5 and then 3 it is 3, so the
    // check in TakeStats covers the oldest stat too.
    record->second.start = start;
  }
  const std::size_t filed = stats.size();
  FiledStats& held = record->second.stats;
  const std::size_t before = held.Bytes();
  held.Merge(std::move(stats));
  const std::size_t bytes = held.Bytes() - before;
  record->second.bytes += bytes;
  bytes_ += bytes;
  return filed;
}

Posix::FiledStats Posix::MetadataStore::TakeStats(const Identity& identity,
                                                  const StillServed& stillServed) {
  const auto record = Find(identity, Kind::kStats);
  if (record == records_.end()) return {};
  // Drops only places strictly before this one, so the record, and the key passed here, outlive
  // the call.
  PassTo(record->first);
  FiledStats stats;
  if (stillServed(PinOf(identity), record->second.start)) stats = std::move(record->second.stats);
  Forget(record);
  return stats;
}

bool Posix::MetadataStore::FileListing(const Identity& identity, std::string_view place,
                                       Descriptor& pin, FiledListing& listing) {
  if (Open() >= 2 * mostDirectories_ || bytes_ >= 2 * mostBytes_ ||
      index_.contains(Key{identity, Kind::kListing})) {
    return false;
  }
  const auto record =
      Put(identity, Kind::kListing, place, pin, kDirectoryBytes + place.size() + listing.size);
  if (record == records_.end()) return false;
  // Counted apart from the pin: a directory whose listing brings its own descriptor costs two.
  if (listing.directory.open()) ++listingDescriptors_;
  record->second.listing = std::move(listing);
  return true;
}

std::optional<Posix::FiledListing> Posix::MetadataStore::TakeListing(
    const Identity& identity, const StillServed& stillServed) {
  const auto record = Find(identity, Kind::kListing);
  if (record == records_.end()) return std::nullopt;
  PassTo(record->first);
  std::optional<FiledListing> listing;
  if (stillServed(PinOf(identity), record->second.listing.start)) {
    // Before the move, so that the listing is given without a descriptor.
    RetireDescriptorOf(record->second.listing);
    listing = std::move(record->second.listing);
  }
  Forget(record);
  return listing;
}

std::optional<Posix::FiledListing> Posix::MetadataStore::TakeListingToEnter(
    const Identity& identity) noexcept {
  const auto record = Find(identity, Kind::kListing);
  // Asked before PassTo, so that a miss drops nothing.
  if (record == records_.end() || !record->second.listing.directory.open()) return std::nullopt;
  PassTo(record->first);
  // The descriptor leaves with the listing, so it is uncounted here, and Forget finds none to
  // retire.
  --listingDescriptors_;
  std::optional<FiledListing> listing = std::move(record->second.listing);
  Forget(record);
  return listing;
}

void Posix::MetadataStore::RetireDescriptorOf(FiledListing& listing) noexcept {
  if (!listing.directory.open()) return;
  // The descriptor passes from one part of Open() to another, so the total stays the same until
  // the retired ones are swapped out.
  --listingDescriptors_;
  try {
    retired_.descriptors.push_back(std::move(listing.directory));
  } catch (const std::bad_alloc&) {
    listing.directory.Reset();
  }
}

void Posix::MetadataStore::Forget(ByPlace::iterator record) noexcept {
  // Copied, because the record's node goes to the spares before LetGo needs the identity.
  const Identity identity = record->second.identity;
  // Uses the size noted at filing, as the contents may have been moved out by now.
  bytes_ -= record->second.bytes;
  RetireContents(record->second);
  spareIndex_.Keep(index_.extract(Key{identity, record->second.kind}));
  spareRecords_.Keep(records_.extract(record));
  LetGo(identity);
}

void Posix::MetadataStore::Clear() noexcept {
  index_.clear();
  records_.clear();
  pins_.clear();
  listingDescriptors_ = 0;
  retired_ = {};
  spareRecords_.Clear();
  spareIndex_.Clear();
  sparePins_.Clear();
  bytes_ = 0;
}

void Posix::MetadataStore::RetireContents(Record& record) noexcept {
  Retire(std::move(record.stats));
  // The descriptor goes first: one left inside a retired listing would not be counted by Open().
  RetireDescriptorOf(record.listing);
  if (record.listing.records == nullptr) return;
  try {
    retired_.listings.push_back(std::move(record.listing));
  } catch (const std::bad_alloc&) {
    record.listing.records.reset();
  }
}

void Posix::MetadataStore::Retire(FiledStats&& stats) noexcept {
  if (stats.empty()) return;
  try {
    retired_.stats.push_back(std::move(stats));
  } catch (const std::bad_alloc&) {
    // Freed here, then, and not by a spare node's next owner.
    stats = FiledStats();
  }
}

bool Posix::MetadataStore::Retire(Descriptor& fd) noexcept {
  // Only this way into retired_ asks the bound, as it brings in a descriptor that Open() did not
  // count before.
  if (Open() >= 2 * mostDirectories_) return false;
  try {
    retired_.descriptors.push_back(std::move(fd));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
