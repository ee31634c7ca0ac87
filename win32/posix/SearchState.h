// What the directory search (Find.cpp) shares with the other calls of this
// layer.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Posix {

/// A number that changes whenever SetCurrentDirectoryA changes the current
/// directory (Files.cpp). A descriptor opened on "." is a descriptor of the
/// current directory for as long as this number stays the same.
std::uint64_t CurrentDirectoryGeneration() noexcept;

/// Which directory a descriptor or a stat refers to.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
};

/// The current directory's identity when SetCurrentDirectoryA entered it by
/// a descriptor whose stat it took (Files.cpp); nothing when it entered by
/// a path alone.
std::optional<Identity> EnteredIdentity() noexcept;

/// Makes an open directory search give its descriptor up for now, for a
/// call that failed because the process has no descriptor left (Find.cpp).
/// The search takes one back on its next step. False when no search holds
/// one.
bool ReleaseSearchDescriptor();

/// Calls `open`, which returns a descriptor or -1 with errno set, again
/// while it fails for want of descriptors and a search gives one up.
template <typename Open>
int OpenWithinBudget(Open open) {
  for (;;) {
    const int fd = open();
    if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
    const int error = errno;
    const bool released = ReleaseSearchDescriptor();
    errno = error;
    if (!released) return -1;
  }
}

/// The current directory as GetCurrentDirectoryA reported it since it was
/// last changed (Files.cpp); empty when it has not been asked for since.
const std::string& ReportedCurrentDirectory() noexcept;

/// Whether `path` names the directory that the last step of an open search
/// of "." delivered (Find.cpp): it is the reported path of the directory
/// listed, a separator and the directory's name, perhaps with a separator
/// behind, as the walker builds the path of a subdirectory it found.
bool NamesFoundDirectory(std::string_view path);

/// Opens the directory that NamesFoundDirectory found, as an O_PATH
/// descriptor, to enter it: relative to the directory being listed, never
/// through a symbolic link, and only when it is still the directory that
/// the search found. `path` is the path the caller gave for it, walked
/// instead while the search has given its descriptor up. -1 with the last
/// error set on failure; else the descriptor, and `entered` is its stat.
int OpenFoundDirectory(std::string_view path, Identity& entered);

}  // namespace Posix
