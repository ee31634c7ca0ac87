/*
 * Keeps directories' stats and listings in maps ordered by place, each with an index from identity
 * to iterator, and one counted descriptor per identity in pins_. Filing pins the directory first,
 * then inserts the record and its index entry, undoing both if an insertion throws. Taking finds
 * the record by identity, drops what sorts before it, checks it against the still pinned directory
 * and forgets it. bytes_ has to change in step with each record's own count, which Forget
 * subtracts.
 */
#include "win32/posix/StatStore.h"

#include <new>
#include <utility>

namespace {

// What a directory costs before any of its entries.
constexpr std::size_t kDirectoryBytes = 256;

}  // namespace

Posix::StatStore::ByPlace::iterator Posix::StatStore::Find(const Identity& identity) {
  const auto known = byIdentity_.find(identity);
  return known == byIdentity_.end() ? directories_.end() : known->second;
}

bool Posix::StatStore::Hold(const Identity& identity, Descriptor& pin) {
  if (const auto held = pins_.find(identity); held != pins_.end()) {
    ++held->second.users;
    return true;
  }
  if (!pin.open()) return false;
  PutIn(pins_, sparePins_, identity, Pin{std::move(pin), 1});
  return true;
}

// With stats and a listing both filed, users is 2: forgetting one leaves the descriptor open,
// forgetting the other retires it. The identity must be pinned, as the iterator is used unchecked.
void Posix::StatStore::LetGo(const Identity& identity) noexcept {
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

std::size_t Posix::StatStore::File(const Identity& identity, std::string_view place,
                                   const ListingStart& start, Descriptor& pin, FiledStats&& stats) {
  if (stats.empty() || bytes_ >= 2 * mostBytes_) return 0;
  auto directory = Find(identity);
  if (directory == directories_.end()) {
    // With mostDirectories_ at 100, a new record is accepted at 199 open descriptors and refused
    // at 200. Retired descriptors count until they are swapped out. Hold comes last because it
    // changes the count.
    if (Open() >= 2 * mostDirectories_ || !Hold(identity, pin)) return 0;
    try {
      directory = PutAt(directories_, spareDirectories_, place, Directory{identity, start, {}});
      try {
        PutIn(byIdentity_, spareDirectoryIndex_, identity, ByPlace::iterator(directory));
      } catch (...) {
        directories_.erase(directory);
        throw;
      }
    } catch (...) {
      LetGo(identity);
      throw;
    }
    directory->second.bytes = kDirectoryBytes + place.size();
    bytes_ += directory->second.bytes;
  } else if (Posix::Before(start.steady, directory->second.start.steady)) {
    // One start stands for all merged batches, so it must be the earliest: a change between two
    // batches then counts against both.
    directory->second.start = start;
  }
  const std::size_t filed = stats.size();
  FiledStats& held = directory->second.stats;
  const std::size_t before = held.Bytes();
  held.Merge(std::move(stats));
  // Only the growth is charged, since earlier batches are already counted.
  const std::size_t bytes = held.Bytes() - before;
  directory->second.bytes += bytes;
  bytes_ += bytes;
  return filed;
}

Posix::FiledStats Posix::StatStore::TakeStats(const Identity& identity,
                                              const StillServed& stillServed) {
  const auto directory = Find(identity);
  if (directory == directories_.end()) return {};
  // Only places strictly before this key go, so the iterator and the key passed by reference stay
  // valid.
  PassTo(directory->first);
  FiledStats stats;
  // The pin must be read before Forget, which may retire it. Stats refused here stay in the
  // record, and Forget retires them.
  if (stillServed(PinOf(identity), directory->second.start)) {
    stats = std::move(directory->second.stats);
  }
  Forget(directory);
  return stats;
}

bool Posix::StatStore::FileListing(const Identity& identity, std::string_view place,
                                   Descriptor& pin, FiledListing& listing) {
  if (Open() >= 2 * mostDirectories_ || bytes_ >= 2 * mostBytes_ ||
      listingByIdentity_.contains(identity) || !Hold(identity, pin)) {
    return false;
  }
  const std::size_t bytes = kDirectoryBytes + place.size() + listing.size;
  try {
    const auto filed = PutAt(listings_, spareListings_, place, Listing{identity, {}, bytes});
    try {
      PutIn(listingByIdentity_, spareListingIndex_, identity, ListingsByPlace::iterator(filed));
    } catch (...) {
      listings_.erase(filed);
      throw;
    }
    // Moved only after both insertions succeed, so a throw leaves the caller's listing intact.
    filed->second.listing = std::move(listing);
  } catch (...) {
    LetGo(identity);
    throw;
  }
  bytes_ += bytes;
  return true;
}

std::optional<Posix::FiledListing> Posix::StatStore::TakeListing(const Identity& identity,
                                                                 const StillServed& stillServed) {
  const auto known = listingByIdentity_.find(identity);
  if (known == listingByIdentity_.end()) return std::nullopt;
  const auto filed = known->second;
  PassTo(filed->first);
  std::optional<FiledListing> listing;
  if (stillServed(PinOf(identity), filed->second.listing.start)) {
    listing = std::move(filed->second.listing);
  }
  Forget(filed);
  return listing;
}

void Posix::StatStore::Clear() noexcept {
  // The indexes hold iterators into the maps, so they are emptied first. Descriptors are closed
  // right here, not left to a worker.
  byIdentity_.clear();
  directories_.clear();
  listingByIdentity_.clear();
  listings_.clear();
  pins_.clear();
  retired_ = {};
  spareDirectories_.Clear();
  spareDirectoryIndex_.Clear();
  spareListings_.Clear();
  spareListingIndex_.Clear();
  sparePins_.Clear();
  bytes_ = 0;
}

void Posix::StatStore::RetireContents(Listing& listing) noexcept {
  if (listing.listing.records == nullptr) return;
  try {
    retired_.listings.push_back(std::move(listing.listing));
  } catch (const std::bad_alloc&) {
    // A failed push_back has not moved the listing, so its records are still here to free.
    listing.listing.records.reset();
  }
}

void Posix::StatStore::Retire(FiledStats&& stats) noexcept {
  if (stats.empty()) return;
  try {
    retired_.stats.push_back(std::move(stats));
  } catch (const std::bad_alloc&) {
    // Freed here, then, and not by a spare node's next owner.
    stats = FiledStats();
  }
}
