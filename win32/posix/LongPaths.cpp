// The kernel walks at most PATH_MAX bytes of a path in one call and fails
// with ENAMETOOLONG past that, but a directory can lie deeper: names are
// limited, depth is not. A longer path is walked in pieces cut at
// separators, each relative to the directory that the one before reached.
// That reaches the directory the whole path names: the pieces meet
// symbolic links and ".." in the same order as one walk would.

#include "win32/posix/LongPaths.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "win32/posix/Descriptor.h"
#include "win32/posix/DescriptorCache.h"

namespace {

constexpr int kOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The longest piece that one call walks, without its NUL.
constexpr std::size_t kLongestPiece = PATH_MAX - 1;

int OpenPiece(int at, std::string_view piece, int flags) {
  const std::string text(piece);
  return Posix::OpenWithinBudget([&] { return openat(at, text.c_str(), flags); });
}

// Where the piece that starts at `start` ends: just after the last separator
// within reach, so that a name is never cut. npos when the name that starts
// there is itself too long.
std::size_t PieceEnd(std::string_view path, std::size_t start) {
  const std::size_t slash = path.rfind('/', start + kLongestPiece - 1);
  return slash == std::string_view::npos || slash < start ? std::string_view::npos : slash + 1;
}

}  // namespace

int Posix::OpenDirectoryPath(int from, std::string_view path, int lastFlags) {
  Descriptor at;
  std::size_t start = 0;
  while (path.size() - start > kLongestPiece) {
    const std::size_t end = PieceEnd(path, start);
    if (end == std::string_view::npos) {
      errno = ENAMETOOLONG;
      return -1;
    }
    Descriptor next(
        OpenPiece(at.open() ? at.get() : from, path.substr(start, end - start), kOpenFlags));
    if (!next.open()) return -1;
    at = std::move(next);
    start = end;
  }
  // A path that ends in a separator leaves an empty last piece: the
  // directory that the pieces before reached.
  const std::string_view last = start < path.size() ? path.substr(start) : ".";
  return OpenPiece(at.open() ? at.get() : from, last, kOpenFlags | lastFlags);
}

int Posix::LstatPath(int from, std::string_view path, struct stat* status) {
  if (path.size() <= kLongestPiece) {
    return fstatat(from, std::string(path).c_str(), status, AT_SYMLINK_NOFOLLOW);
  }
  const std::size_t slash = path.rfind('/');
  const std::string name(path.substr(slash + 1));
  Descriptor directory(OpenDirectoryPath(from, path.substr(0, slash + 1), 0));
  if (!directory.open()) return -1;
  return fstatat(directory.get(), name.empty() ? "." : name.c_str(), status, AT_SYMLINK_NOFOLLOW);
}
