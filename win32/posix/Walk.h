// The walk: the one object that holds the state of the POSIX layer's
// directory walk (Walk.cpp): the current directory, kept as a descriptor of
// the walk's own, and the way down to it; the directory that a search just
// found; the searches' descriptors, in one cache; the search kept for a
// directory's second listing; the read-ahead that serves it. The Windows
// calls that walk (SetCurrentDirectoryA and GetCurrentDirectoryA here,
// FindFirstFileA and its kin in Find.cpp, GetFileSecurityA) are thin
// entries into it, and nothing else of the layer keeps walk state.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/posix/Descriptor.h"
#include "win32/posix/DescriptorCache.h"
#include "win32/posix/DirectoryTimes.h"
#include "win32/posix/FiledListing.h"
#include "win32/posix/Identity.h"
#include "win32/posix/ReadAhead.h"
#include "win32/posix/RecordBuffers.h"
#include "win32/posix/WalkRules.h"
#include "win32/posix/Windows.h"

namespace Posix {

struct Record;
struct DirectorySearch;

/// What a stat of an entry told of it, as the owner lookup took it.
struct EntryStatus {
  uid_t owner = 0;
  bool directory = false;
  off_t size = 0;
};

class Walk {
 public:
  Walk() noexcept;
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  ~Walk();

  // --- The current directory (Walk.cpp).

  /// SetCurrentDirectoryA of a path that is no mask: ".." after a step
  /// down comes back up the way the walk went down; the name of the
  /// directory that the walker's search just delivered, or a path below
  /// it, enters that very directory; any other path is resolved as the
  /// system resolves it, and the walk starts anew there.
  BOOL ChangeDirectory(std::string_view path);

  /// The current directory's full path, as GetCurrentDirectoryA reports it:
  /// the path the walk came by, else the system's; empty (last error set)
  /// when the system has none for it.
  const std::string& CurrentPath();

  /// The directory that a relative path starts from, for the *at calls: the
  /// walk's descriptor of the current directory below where it started,
  /// else AT_FDCWD.
  int At() const noexcept { return here_.fd.open() ? here_.fd.get() : AT_FDCWD; }

  /// A number that changes whenever the current directory changes, and that
  /// comes back with the directory that ".." returns to. A search of "."
  /// lists the current directory while this number is the one it was
  /// opened in.
  std::uint64_t Generation() const noexcept { return here_.generation; }

  /// The current directory's identity, when the walk entered it by a
  /// descriptor whose stat it took; nothing when it entered by a path.
  const std::optional<Identity>& HereIdentity() const noexcept { return here_.identity; }

  /// A descriptor that reads the current directory from its start, for a
  /// search of "."; -1 with errno set when it cannot be opened.
  int OpenHere(const CachedDescriptor* keep);

  /// The listing that a worker filed with the descriptor the current
  /// directory was entered by, for the first search of "." there; the
  /// caller takes it over.
  std::optional<FiledListing> TakeEnteredListing() noexcept;

  /// A stat of the current directory taken no earlier than `since`: the one
  /// that the step into it or back up to it took when it is that recent,
  /// else one taken now, and kept. False, errno set, when it fails.
  bool StatHereSince(const ListingStart& since, struct stat& status) noexcept;

  // --- The directory a search found (Walk.cpp).

  /// Notes what the search's step delivered: `directory`, the record of a
  /// directory, or null for anything else, which clears the note.
  void NoteFound(DirectorySearch& search, const Record* directory);

  /// Forgets `search` as it goes: as the one that found a directory, and as
  /// the way back to its own.
  void ForgetSearch(const DirectorySearch& search) noexcept;

  /// Whether `search` lists the current directory: a search of "." opened
  /// since the current directory last changed, or come back to since.
  bool ListsCurrentDirectory(const DirectorySearch& search) const;

  // --- An entry's stat (FileAttributes.cpp).

  /// What an lstat of `name`, relative to the current directory, tells for
  /// its owner: served from what a worker filed where one did, else taken
  /// now. Kept for the question of its size that the census of /c asks next
  /// (StatusOfLastEntry). False, errno set, when the lstat fails.
  bool StatEntry(const char* name, EntryStatus& status);

  /// What StatEntry told of `name`, when it was the last entry it was asked
  /// for in the current directory; nothing otherwise. From the first call
  /// on, StatEntry keeps what it tells.
  std::optional<EntryStatus> StatusOfLastEntry(const char* name);

  // --- The search closed last in the current directory (ListingCache.cpp).

  /// Notes, for a search opened afresh, what a later reuse of its listing
  /// rests on: whether it lists the current directory, in which generation,
  /// and the moment its reading began: `begun`, for a listing a worker
  /// read, else now.
  void NoteNewListing(DirectorySearch& search, bool ofCurrentDirectory,
                      const std::optional<ListingStart>& begun) noexcept;

  /// Keeps a closed search in place of the one kept before, when it is worth
  /// keeping for the next search of the current directory; otherwise lets it
  /// go.
  void Park(std::unique_ptr<DirectorySearch> search) noexcept;

  /// The parked search as a new search of the current directory, from its
  /// first record, when it still lists the current directory as it is now;
  /// else null, and the parked search is gone.
  std::unique_ptr<DirectorySearch> Unpark();

  /// Ends a search: its descriptor is closed off the walk's thread where
  /// workers are at work.
  void LetGo(std::unique_ptr<DirectorySearch> search) noexcept;

  // The rules of /a, /x and /e (WalkRules.cpp).
  WalkRules rules;
  // The record buffers that its searches share.
  RecordBuffers recordBuffers;
  // The walk's descriptors that it can give up, and the read-ahead, asked
  // first of them.
  DescriptorCache descriptors;
  ReadAhead readAhead;

 private:
  // A directory that the walk went down from, to come back to.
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
    const DirectorySearch* search;
  };

  // A stat, and a moment of the steady clock read just before it was
  // taken: the stat shows the directory as it was at that moment or later.
  struct TimedStatus {
    struct stat status {};
    timespec before{};
  };

  // What the walk knows of the current directory since it last changed.
  struct Here {
    // Its descriptor, the walk's own, from the step down into it until the
    // next change; closed, and the process's current directory stands for
    // it, where the walk started. Never given up for a call short of
    // descriptors: every relative path starts from it.
    Descriptor fd;
    bool readable = false;  // fd reads the directory (else it is O_PATH)
    // A new number for every directory entered, and the number it had
    // again for the directory that ".." comes back to, since that is
    // checked to be the same directory.
    std::uint64_t generation = 0;
    // Its path, once GetCurrentDirectoryA has reported it or it was entered
    // below a reported path (empty until then).
    std::string reportedPath;
    // Its identity, when it was entered by a descriptor.
    std::optional<Identity> identity;
    // The listing that a worker filed with the descriptor it was entered by.
    std::optional<FiledListing> listing;
    // Whether a stat of it showed links (Level::linked), once one was taken.
    std::optional<bool> linked;
    // The last stat of it, which the step into it or back up to it took.
    std::optional<TimedStatus> status;
  };

  // The search whose last step delivered a directory, and that directory as
  // its record gave it: the walker enters only that directory by its name.
  struct Found {
    DirectorySearch* finder = nullptr;
    char name[sizeof(WIN32_FIND_DATAA::cFileName)] = {};
    std::size_t nameLength = 0;
    ino_t inode = 0;

    std::string_view Name() const noexcept { return {name, nameLength}; }
  };

  // What the last StatEntry told, once the census asks for sizes.
  struct LastEntry {
    bool kept = false;
    bool valid = false;
    std::uint64_t generation = 0;
    std::string name;
    EntryStatus status;
  };

  static constexpr std::size_t kUnknownLength = std::string::npos;

  // The steps (Walk.cpp).
  bool NamesFoundDirectory(std::string_view path) const;
  std::optional<std::string_view> PathBelowFoundDirectory(std::string_view path) const;
  BOOL EnterFound(std::string_view path, std::string_view below);
  bool EnterServed(const Identity& parent, FiledListing& served, std::string_view path);
  int OpenFound(TimedStatus& entered, bool& readable);
  bool IsStillFound(DirectorySearch& search, int fd, const struct stat& entered) const;
  BOOL StepDown(Descriptor fd, const TimedStatus& entered, bool readable, std::string_view name,
                std::string_view below, std::string_view path);
  BOOL ComeBack();
  int Reach(const Level& left, Descriptor& opened, TimedStatus& taken);
  BOOL ChangeByPath(std::string_view path);
  void Entered(Descriptor fd, bool readable, std::optional<Identity> identity,
               std::uint64_t generation) noexcept;
  void SetChangeError(std::string_view path) const;
  void GoDownInReportedPath(std::string_view below);
  bool HereLinked() noexcept;
  int OpenToEnter(int at, const char* path, int flags, bool& readable,
                  const CachedDescriptor* keep);
  static bool TimedFstat(int fd, TimedStatus& taken) noexcept;

  // Members are destroyed in the reverse of this order: a search that goes
  // (the parked one, at exit) leaves the found note and the way.
  Found found_;
  std::vector<Level> way_;  // from the first directory gone down from to the current one's parent
  std::uint64_t lastGeneration_ = 0;
  Here here_;
  LastEntry lastEntry_;
  std::unique_ptr<DirectorySearch> parked_;
};

/// The process's walk.
Walk& TheWalk() noexcept;

}  // namespace Posix
