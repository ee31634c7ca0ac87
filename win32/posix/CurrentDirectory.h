// What the current-directory calls (CurrentDirectory.cpp) tell the directory
// search.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "win32/posix/CurrentStatus.h"
#include "win32/posix/Descriptor.h"
#include "win32/posix/FiledListing.h"
#include "win32/posix/Identity.h"
#include "win32/posix/Windows.h"

namespace Posix {

struct Search;

/// A number that changes whenever SetCurrentDirectoryA changes the current
/// directory, and that comes back with the directory that ".." returns to. A
/// descriptor opened on "." is a descriptor of the current directory while
/// this number is the one it was opened in.
std::uint64_t CurrentDirectoryGeneration() noexcept;

/// The current directory's identity when SetCurrentDirectoryA entered it by
/// a descriptor whose stat it took; nothing when it entered by a path alone.
std::optional<Identity> EnteredIdentity() noexcept;

/// A readable descriptor of the current directory, when SetCurrentDirectoryA
/// entered it by one; the caller takes it over, and a second call gives
/// nothing.
Descriptor TakeEnteredDescriptor() noexcept;

/// Keeps `listing`, a worker's listing of the directory that StepDown just
/// entered, read by the descriptor it entered by, for the next search of
/// "." to go over.
void KeepEnteredListing(FiledListing listing) noexcept;

/// The listing that KeepEnteredListing kept, while the current directory is
/// the one it was kept in; the caller takes it over.
std::optional<FiledListing> TakeEnteredListing() noexcept;

/// Makes `fd`, the directory of the stat `entered`, the current directory:
/// a step down from the current one, which `from` lists and found it in,
/// by `name` and then `below` (a path below it, or empty). The reported path grows by those
/// names, and ".." comes back to `left`. `readable`: `fd` can read the
/// directory, and the next search of "." takes it over. FALSE, with the
/// last error set as for a change into `path`, when the change fails.
BOOL StepDown(Descriptor fd, const TimedStatus& entered, Search& from, std::string_view name,
              std::string_view below, bool readable, std::string_view path);

/// Whether the current directory is where the walk started: entered by a
/// path, with no step down to come back up by.
bool AtWalkStart() noexcept;

/// Comes back up to the directory that the walk's last step down left,
/// which was taken (AtWalkStart is false): through the descriptor of it
/// that the search it went down from holds, if any, else by "..", checked to be that
/// directory, else, where ".." leads elsewhere, by the path it had, checked
/// alike; a directory removed since is not come back to. FALSE, with
/// ERROR_FILE_NOT_FOUND, when it is gone: the current directory stays as it
/// is, and the step is taken back all the same, so that the next one makes
/// for the directory above it.
BOOL ComeBack();

/// Forgets `search` as the way back to its directory, as it goes.
void ForgetOnTheWay(const Search& search) noexcept;

/// Changes into `path` as the system resolves it; the walk starts anew
/// there, with no step down to come back up by.
BOOL ChangeByPath(const char* path);

/// Opens a directory to enter, with `flags` besides: for reading where
/// allowed, so that its next search reads through the same descriptor, else
/// by an O_PATH descriptor, which needs only the permission to enter.
/// `readable` tells which. Short of descriptors, it frees one of a holder
/// other than `keep`.
int OpenToEnter(int at, const char* path, int flags, bool& readable, const Search* keep = nullptr);

/// Makes errno, left by a failed change into `path`, the last error. Windows
/// tells a path that names a file (ERROR_DIRECTORY) from one that runs
/// through a file on its way (ERROR_PATH_NOT_FOUND); POSIX reports ENOTDIR
/// for both, so the path is looked at again, on the failure path only.
void SetChangeError(std::string_view path);

/// The current directory's full path, as GetCurrentDirectoryA reports it:
/// the path the walk came by, else the system's; empty (last error set)
/// when the system has none for it.
const std::string& CurrentPath();

}  // namespace Posix
