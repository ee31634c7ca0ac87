// The build without read-ahead (TVX_READAHEAD=OFF): the walk alone reads the
// tree, as the comparisons of speed and output need.

#include "win32/posix/ReadAhead.h"

Posix::ReadAhead::~ReadAhead() = default;

bool Posix::ReadAhead::NoteEnteringFoundDirectory(const Identity&, bool,
                                                  std::string_view) noexcept {
  return false;
}

void Posix::ReadAhead::Start(int, const std::string&) noexcept {}

std::optional<Posix::FiledStat> Posix::ReadAhead::TakeFiledStat(const Identity&,
                                                                std::string_view) noexcept {
  return std::nullopt;
}

std::optional<Posix::FiledListing> Posix::ReadAhead::TakeFiledListing(const Identity&) noexcept {
  return std::nullopt;
}

std::optional<Posix::FiledListing> Posix::ReadAhead::TakeFiledDirectory(const Identity&) noexcept {
  return std::nullopt;
}

// Closed as it goes.
void Posix::ReadAhead::CloseOffTheWalk(Descriptor) noexcept {}

bool Posix::ReadAhead::GiveUp() noexcept { return false; }
