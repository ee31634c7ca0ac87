// Where each job of the read-ahead comes in the walk's order, so that the
// workers do first what the walk needs first, and the store of what they
// read lets go of what the walk has passed (WalkOrder.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Posix {

/// A job's place in the walk's order.
struct WalkPlace {
  /// Compared byte by byte: four bytes for each directory on the way, its
  /// place among its parent's subdirectories; a slice adds its index, a
  /// batch of entries its directory's end mark, its slice and its own index.
  std::string key;
  /// A listing of one of `slices` parts of a hash-indexed directory; none
  /// (0) for a directory not yet looked at.
  std::uint32_t slice = 0;
  std::uint32_t slices = 0;
};

/// Whether `a` comes after `b`: the job to do first is the one the walk
/// gets to first.
bool ComesLater(const WalkPlace& a, const WalkPlace& b) noexcept;

/// The place of the `index`th subdirectory that the listing at `parent`
/// found.
WalkPlace SubdirectoryPlace(const WalkPlace& parent, std::uint32_t index);

/// The place of the listing of slice `slice` of `slices` of the directory
/// at `directory` (its place before it was cut into slices).
WalkPlace SlicePlace(std::string_view directory, std::uint32_t slice, std::uint32_t slices);

/// The place of a slice's directory: the slice's own place without its
/// index.
std::string DirectoryPlace(const WalkPlace& slice);

/// The place of the `index`th batch of entries that the listing at
/// `listing` (a directory's, or its slice's) hands on.
WalkPlace BatchPlace(const WalkPlace& listing, std::uint32_t index);

/// Where the walk reads the entries of the directory of the job at `place`,
/// a batch of entries or a listing: after everything below it.
std::string EntriesPlace(const WalkPlace& place, bool batch);

/// Where the walk lists the directory of the listing at `listing`: at its
/// own place, before everything below it.
std::string ListingPlace(const WalkPlace& listing);

}  // namespace Posix
