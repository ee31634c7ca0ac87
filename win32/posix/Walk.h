// The walk: the one object that holds the state of the POSIX layer's
// directory walk, from the current directory and the way down to it to the
// descriptors it keeps open and the read-ahead that serves it (Walk.cpp).
// The Windows calls that walk (SetCurrentDirectoryA, GetCurrentDirectoryA,
// FindFirstFileA and its kin, GetFileSecurityA) work on it, and nothing
// else of the layer keeps walk state of its own.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "win32/posix/CurrentStatus.h"
#include "win32/posix/Descriptor.h"
#include "win32/posix/DescriptorCache.h"
#include "win32/posix/FiledListing.h"
#include "win32/posix/Identity.h"
#include "win32/posix/ReadAhead.h"
#include "win32/posix/Windows.h"

namespace Posix {

struct Search;

/// A path length not known without asking the system.
constexpr std::size_t kUnknownLength = std::string::npos;

/// A directory that the walk went down from, to come back to.
struct Level {
  Identity identity;
  std::size_t pathLength;  // its path's length in the reported path, or kUnknownLength
  std::uint64_t generation;
  // A stat of it showed links in its file system's tree, so that one that
  // shows none shows it removed. A file system that counts no links for
  // directories (some of FUSE) shows none all along.
  bool linked;
  // The search of it that found the directory below, while that search
  // is open: the descriptor it holds, if any, is the way back.
  Search* search;
};

/// The descriptor that the current directory was entered by, when it can
/// read the directory, kept for its next search to read through; given up
/// for a call short of one at the cost of that search's open.
class KeptDescriptor final : public CachedDescriptor {
 public:
  Descriptor fd;

  bool GiveUp() noexcept override {
    if (!fd.open()) return false;
    fd.Reset();
    return true;
  }
};

/// What the walk knows of the current directory since it last changed. Only
/// SetCurrentDirectoryA changes the current directory in this program, so
/// only its steps change this, besides GetCurrentDirectoryA's report of
/// the path.
struct Here {
  // A new number for every directory entered, and the number it had again
  // for the directory that ".." comes back to, since that is checked to be
  // the same directory. A descriptor opened on "." is one of the current
  // directory while this number is the one it was opened in.
  std::uint64_t generation = 0;
  // Its path, once GetCurrentDirectoryA has reported it or it was entered
  // below a reported path (empty until then).
  std::string reportedPath;
  // Its identity, when it was entered by a descriptor.
  std::optional<Identity> identity;
  KeptDescriptor entered;
  // The listing that a worker filed with the descriptor it was entered by.
  std::optional<FiledListing> listing;
  // Whether a stat of it showed links (Level::linked), once one was taken.
  std::optional<bool> linked;
  // The last stat of it, which the step into it or back up to it took.
  std::optional<TimedStatus> status;
};

/// The search whose last step delivered a directory, and that directory as
/// its record gave it: the walker enters only that directory by its name.
/// One search at a time can have just delivered.
struct FoundNote {
  Search* finder = nullptr;
  char name[sizeof(WIN32_FIND_DATAA::cFileName)] = {};
  std::size_t nameLength = 0;
  ino_t inode = 0;

  std::string_view Name() const noexcept { return {name, nameLength}; }
};

struct Walk {
  // Members are destroyed in the reverse of this order, and a search that
  // goes (the parked one, at exit) leaves the cache, the found note and the
  // way: they come first.
  DescriptorCache descriptors;
  FoundNote found;
  // From the first directory that the walk went down from to the current
  // directory's parent.
  std::vector<Level> way;
  std::uint64_t lastGeneration = 0;
  Here here;
  ReadAhead readAhead;
  // The search closed last in the current directory, kept for its next
  // search (ListingCache.cpp).
  std::unique_ptr<Search> parked;

  Walk() noexcept;
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  ~Walk();
};

/// The process's walk.
Walk& TheWalk() noexcept;

}  // namespace Posix
