// A path too long to walk again at every step is checked at each step by
// the name of the directory in the one above it; an ancestor higher up,
// moved or swapped for a link meanwhile, would show only when the walk came
// back to it, and the lines written below it would carry a path that names
// something else. So while the walk is that deep, every directory on its way
// down is watched (inotify: IN_MOVE_SELF, IN_DELETE_SELF), and a step that
// finds an event walks the whole path again, in pieces. One read of the
// watch tells at each step that nothing on the way moved.

#include "win32/posix/WayWatch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <map>
#include <new>
#include <utility>

#include "win32/posix/Descriptor.h"

namespace {

constexpr std::uint32_t kEvents = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

// The watches of the way down: taken and let go as the current directory's
// steps go down and back (CurrentDirectory.cpp), read by WayMoved.
struct Watches {
  Posix::Descriptor watcher;  // inotify's, opened with the first watch
  // A directory was found moved when its watch began.
  bool movedUnwatched = false;
  // A directory met twice on the way (a bind mount of its own tree) has one
  // watch: each holder counts.
  std::map<int, unsigned> holders;
};
Watches watches;

bool Started() noexcept {
  if (!watches.watcher.open()) watches.watcher.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  return watches.watcher.open();
}

// A directory that cannot be watched (past the system's limit of watches,
// fs.inotify.max_user_watches) is checked by its name alone, as before the
// walk grew that deep: walking the whole path at every step would make a
// walk past the limit take time by depth times depth.
Posix::Watch Hold(int watch) noexcept {
  if (watch < 0) return -1;
  try {
    ++watches.holders[watch];
  } catch (const std::bad_alloc&) {
    inotify_rm_watch(watches.watcher.get(), watch);
    return -1;
  }
  return watch;
}

}  // namespace

Posix::Watch Posix::WatchCurrentDirectory() noexcept {
  return Hold(Started() ? inotify_add_watch(watches.watcher.get(), ".", kEvents) : -1);
}

Posix::Watch Posix::WatchPath(const std::string& path, const Identity& identity) noexcept {
  if (!Started()) return Hold(-1);
  const Watch watch = Hold(inotify_add_watch(watches.watcher.get(), path.c_str(), kEvents));
  // Watched only once it is known to be the directory meant: moved before
  // the watch began, it would never tell.
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !SameIdentity(identity, status)) {
    watches.movedUnwatched = true;
  }
  return watch;
}

void Posix::Unwatch(Watch watch) noexcept {
  if (watch < 0) return;
  const auto held = watches.holders.find(watch);
  if (held == watches.holders.end() || --held->second > 0) return;
  watches.holders.erase(held);
  inotify_rm_watch(watches.watcher.get(), watch);
}

bool Posix::WayMoved() noexcept {
  bool moved = std::exchange(watches.movedUnwatched, false);
  alignas(inotify_event) char events[4096];
  ssize_t got;
  while (watches.watcher.open() && (got = read(watches.watcher.get(), events, sizeof events)) > 0) {
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      // An event of a watch already ended (its IN_IGNORED) is no news.
      if ((event->mask & IN_Q_OVERFLOW) != 0 || watches.holders.contains(event->wd)) moved = true;
      at += sizeof(inotify_event) + event->len;
    }
  }
  return moved;
}
