// Reading a tree's metadata ahead of the walk, and handing the walk what
// was read (ReadAhead.cpp, which starts and ends the workers of
// TreeReadAhead.cpp; NoReadAhead.cpp is the build without it).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "win32/posix/Descriptor.h"
#include "win32/posix/DescriptorCache.h"
#include "win32/posix/FiledListing.h"
#include "win32/posix/FiledStats.h"
#include "win32/posix/Identity.h"

namespace Posix {

class TreeReadAhead;

/// The walk's side of the read-ahead: the tree it reads, and what the walk
/// takes of it. Its descriptors are the first that the walk's cache gives
/// up: for a call that finds the process without one, it ends for the rest
/// of the run.
class ReadAhead final : public CachedDescriptor {
 public:
  ReadAhead() = default;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead();

  /// Told as the walk goes down into a directory that its search of the
  /// current directory found, `listed` being the current directory's
  /// identity; `fromStart`: the current directory is where the walk
  /// started, the directory it entered by a path (a pattern's), with no
  /// step down to come back up by. `below` is what the walk goes on to
  /// below the directory found, if anything. True when the read-ahead of
  /// the tree of the current directory is to start now (Start): once the
  /// walk goes down a step from where it started.
  bool NoteEnteringFoundDirectory(const Identity& listed, bool fromStart,
                                  std::string_view below) noexcept;

  /// Starts the read-ahead of the tree of `here`, the current directory;
  /// `rootPath`, its full path, where the rules of /e need it.
  void Start(int here, const std::string& rootPath) noexcept;

  /// The stat that a worker took of the entry `name` of the directory
  /// `directory` (the current one), taken for the walk instead of a stat of
  /// its own; nothing when no worker has filed one. Never waits for one.
  std::optional<FiledStat> TakeFiledStat(const Identity& directory, std::string_view name) noexcept;

  /// The listing that a worker read of the directory `directory` (the
  /// current one), for the walk to go over instead of reading it itself,
  /// while the directory shows no change since; nothing when no worker has
  /// filed one, or it is no longer current. Never waits for one.
  std::optional<FiledListing> TakeFiledListing(const Identity& directory) noexcept;

  /// The listing that a worker read of the directory `directory`, a
  /// subdirectory of the current one that the walk is about to enter, with
  /// a descriptor of it to enter it by, for the walk to judge whether it is
  /// still current; nothing when no worker has filed one with a descriptor.
  /// Never waits for one.
  std::optional<FiledListing> TakeFiledDirectory(const Identity& directory) noexcept;

  /// Closes `fd`, a descriptor the walk is done with: on a worker's thread
  /// while workers file for the walk, else here and now.
  void CloseOffTheWalk(Descriptor fd) noexcept;

  /// Ends the read-ahead for the rest of the run: its workers close their
  /// descriptors as they stop, without being waited for.
  bool GiveUp() noexcept override;

 private:
  void End() noexcept;
  // The read-ahead while it may still serve the walk.
  TreeReadAhead* Serving() noexcept;

  bool ended_ = false;  // for the rest of the run
  std::optional<Identity> start_;
  std::shared_ptr<TreeReadAhead> tree_;
};

}  // namespace Posix
