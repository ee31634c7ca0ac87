#include "win32/posix/WalkRules.h"

#include "win32/posix/Windows.h"

namespace {

// Set once, before the walk, by the program's one thread; read-only after.
bool dotNamesListed = false;
bool staysOnFileSystem = false;

}  // namespace

void WINAPI TvxSetWalkRules(BOOL dotNames, BOOL oneFileSystem) {
  dotNamesListed = dotNames != FALSE;
  staysOnFileSystem = oneFileSystem != FALSE;
}

bool Posix::DotNamesListed() noexcept { return dotNamesListed; }

bool Posix::StaysOnFileSystem() noexcept { return staysOnFileSystem; }
