// The one walk of the process. It is destroyed at exit, which stops the
// read-ahead's workers and does not wait for them.

#include "win32/posix/Walk.h"

#include "win32/posix/Search.h"

namespace {

Posix::Walk walk;

}  // namespace

Posix::Walk::Walk() noexcept { descriptors.AskFirst(&readAhead); }

Posix::Walk::~Walk() = default;

Posix::Walk& Posix::TheWalk() noexcept { return walk; }

bool Posix::ReleaseDescriptor(const CachedDescriptor* keep) noexcept {
  return walk.descriptors.GiveUpOne(keep);
}
