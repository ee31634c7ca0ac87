#include "win32/posix/WalkOrder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The index after every subdirectory's: the walk reads a directory's own
// entries after everything below it.
constexpr std::uint32_t kEntries = 0xFFFFFFFF;
// An index takes this many bytes of a place, the most significant first,
// so that places compared byte by byte compare their indexes.
constexpr std::size_t kIndexBytes = sizeof(std::uint32_t);
constexpr std::size_t kByteBits = 8;

// The place of the `index`th subdirectory, slice or batch after `parent`'s.
std::string PlaceAfter(std::string_view parent, std::uint32_t index) {
  std::string place(parent);
  for (std::size_t byte = kIndexBytes; byte > 0; --byte) {
    place.push_back(static_cast<char>((index >> (kByteBits * (byte - 1))) & 0xFF));
  }
  return place;
}

// Where the batches of the directory of the listing at `listing`, or of
// its slice, begin.
std::string BatchPrefix(const Posix::WalkPlace& listing) {
  if (listing.slices == 0) return PlaceAfter(listing.key, kEntries);
  return PlaceAfter(PlaceAfter(Posix::DirectoryPlace(listing), kEntries), listing.slice);
}

}  // namespace

bool Posix::ComesLater(const WalkPlace& a, const WalkPlace& b) noexcept { return a.key > b.key; }

Posix::WalkPlace Posix::SubdirectoryPlace(const WalkPlace& parent, std::uint32_t index) {
  return {PlaceAfter(parent.key, index)};
}

Posix::WalkPlace Posix::SlicePlace(std::string_view directory, std::uint32_t slice,
                                   std::uint32_t slices) {
  return {PlaceAfter(directory, slice), slice, slices};
}

std::string Posix::DirectoryPlace(const WalkPlace& slice) {
  return slice.key.substr(0, slice.key.size() - kIndexBytes);
}

Posix::WalkPlace Posix::BatchPlace(const WalkPlace& listing, std::uint32_t index) {
  return {PlaceAfter(BatchPrefix(listing), index), listing.slice, listing.slices};
}

// A batch's place is its directory's, its slice's if any, and its own
// index.
std::string Posix::EntriesPlace(const WalkPlace& place, bool batch) {
  if (batch) {
    const std::size_t indexes = place.slices > 1 ? 2 : 1;
    return place.key.substr(0, place.key.size() - indexes * kIndexBytes);
  }
  return PlaceAfter(place.slices > 1 ? DirectoryPlace(place) : place.key, kEntries);
}

std::string Posix::ListingPlace(const WalkPlace& listing) {
  return listing.slices > 1 ? DirectoryPlace(listing) : listing.key;
}
