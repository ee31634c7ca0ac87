// The build without read-ahead (TVX_READAHEAD=OFF): the walk alone reads the
// tree, as the comparisons of speed and output need.

#include "win32/posix/ReadAhead.h"

void Posix::NoteEnteringFoundDirectory(const Identity&, bool, std::string_view) noexcept {}

std::optional<Posix::FiledStat> Posix::TakeFiledStat(const Identity&, std::string_view) noexcept {
  return std::nullopt;
}

std::optional<Posix::FiledListing> Posix::TakeFiledListing(const Identity&) noexcept {
  return std::nullopt;
}

std::optional<Posix::FiledListing> Posix::TakeFiledDirectory(const Identity&) noexcept {
  return std::nullopt;
}

// Closed as it goes.
void Posix::CloseOffTheWalk(Descriptor) noexcept {}
