#include "win32/posix/WalkRules.h"

#include <optional>

#include "win32/posix/Windows.h"

namespace {

// Set once, before the walk, by the program's one thread; read-only after.
bool dotNamesListed = false;
bool staysOnFileSystem = false;
// Noted by the one thread that walks, as each pattern's walk starts.
std::optional<dev_t> patternDevice;

}  // namespace

void WINAPI TvxSetWalkRules(BOOL dotNames, BOOL oneFileSystem) {
  dotNamesListed = dotNames != FALSE;
  staysOnFileSystem = oneFileSystem != FALSE;
}

bool Posix::DotNamesListed() noexcept { return dotNamesListed; }

bool Posix::StaysOnFileSystem() noexcept { return staysOnFileSystem; }

void Posix::NotePatternDevice(dev_t device) noexcept { patternDevice = device; }

bool Posix::LeavesPatternFileSystem(dev_t device) noexcept {
  return staysOnFileSystem && patternDevice && *patternDevice != device;
}
