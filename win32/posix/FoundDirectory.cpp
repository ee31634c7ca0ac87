// A directory that the walker found as a directory is entered only if it
// still is that directory: between the subdirectory pass and the moment the
// walker enters it, it may have been replaced by a symbolic link, which a
// change of directory by its path would follow out of the tree. So the
// search notes each directory it delivers, by its name and its record's
// inode, and the walker's path for it is opened relative to the directory
// being listed, without following a link, and compared with the note.

#include "win32/posix/FoundDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>

#include "win32/posix/DescriptorBudget.h"
#include "win32/posix/Errors.h"
#include "win32/posix/FileSystems.h"
#include "win32/posix/LongPaths.h"
#include "win32/posix/Search.h"

namespace {

using Posix::Search;

// The search whose last step delivered a directory.
Search* finder = nullptr;

// Opened for reading, the descriptor that enters the directory also reads
// its listing; a directory that may be entered but not read is entered by
// an O_PATH descriptor, which needs only the permission to enter.
constexpr int kEnterFlags = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Whether the directory opened, whose stat is `entered`, is the one that
// `search` found. On another device it is a file system mounted there,
// whose record holds the inode of the directory it covers; on the same
// device the record's inode must be the directory's, where the file system
// gives records their entries' inodes.
bool IsStillFound(Search& search, int fd, const struct stat& entered) {
  if (!S_ISDIR(entered.st_mode)) return false;
  const std::optional<Posix::Identity>& listed = ListedIdentity(search);
  if (!listed) return false;
  if (entered.st_dev != listed->device) return true;
  return entered.st_ino == search.foundInode || !Posix::IsExactFileSystem(fd, entered.st_dev);
}

// Opens the directory that `search` found relative to the directory it
// lists, or by its path while the search has given its descriptor up;
// `readable` tells whether the descriptor can read it.
int OpenFound(Search& search, bool& readable) {
  readable = false;
  if (!search.reader.open())
    return Posix::OpenDirectoryPath(Posix::FoundDirectoryPath(), O_NOFOLLOW);
  const auto openInListing = [&search](int flags) {
    return Posix::OpenWithinBudget(
        [&search, flags] { return openat(search.reader.fd(), search.foundName.c_str(), flags); },
        &search);
  };
  const int fd = openInListing(O_RDONLY | kEnterFlags);
  if (fd >= 0 || errno != EACCES) {
    readable = fd >= 0;
    return fd;
  }
  return openInListing(O_PATH | kEnterFlags);
}

}  // namespace

void Posix::NoteFound(Search& search, const Record* directory) {
  if (directory == nullptr) {
    ForgetFound(search);
    return;
  }
  search.foundName.assign(directory->name);
  search.foundInode = directory->inode;
  finder = &search;
}

void Posix::ForgetFound(const Search& search) noexcept {
  if (finder == &search) finder = nullptr;
}

std::string Posix::FoundDirectoryPath() {
  const std::string& listed = finder->listedPath;
  return (listed == "/" ? listed : listed + '/') + finder->foundName;
}

bool Posix::NamesFoundDirectory(std::string_view path) {
  if (finder == nullptr || finder->listedPath.empty()) return false;
  const std::string_view name = finder->foundName;
  if (path.ends_with('/')) path.remove_suffix(1);
  if (!path.ends_with(name)) return false;
  path.remove_suffix(name.size());
  if (!path.ends_with('/')) return false;
  if (path.size() > 1) path.remove_suffix(1);
  return path == finder->listedPath;
}

int Posix::OpenFoundDirectory(Identity& entered, bool& readable) {
  Search& search = *finder;
  Descriptor fd(OpenFound(search, readable));
  if (!fd.open()) {
    // A symbolic link or a file in its place is no directory to enter.
    SetLastError(errno == ENOTDIR || errno == ELOOP ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    return -1;
  }
  struct stat status;
  if (fstat(fd.get(), &status) != 0 || !IsStillFound(search, fd.get(), status)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return -1;
  }
  entered = IdentityOf(status);
  return fd.Release();
}
