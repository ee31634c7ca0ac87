#include "win32/posix/WalkRules.h"

#include <optional>

#include "win32/posix/Windows.h"

namespace {

// The rules of the walk, and what the one rule that depends on the pattern
// walked needs of it.
struct Rules {
  // Set once, before the walk, by the program's one thread (TvxSetWalkRules);
  // read-only after.
  bool dotNamesListed = false;
  bool staysOnFileSystem = false;
  // Noted by the one thread that walks, as each pattern's walk starts.
  std::optional<dev_t> patternDevice;
};
Rules rules;

}  // namespace

void WINAPI TvxSetWalkRules(BOOL dotNames, BOOL oneFileSystem) {
  rules.dotNamesListed = dotNames != FALSE;
  rules.staysOnFileSystem = oneFileSystem != FALSE;
}

bool Posix::DotNamesListed() noexcept { return rules.dotNamesListed; }

bool Posix::StaysOnFileSystem() noexcept { return rules.staysOnFileSystem; }

void Posix::NotePatternDevice(dev_t device) noexcept { rules.patternDevice = device; }

bool Posix::LeavesPatternFileSystem(dev_t device) noexcept {
  return rules.staysOnFileSystem && rules.patternDevice && *rules.patternDevice != device;
}
