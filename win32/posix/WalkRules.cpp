#include "win32/posix/WalkRules.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "win32/posix/Locale.h"
#include "win32/posix/Wildcard.h"
#include "win32/posix/Windows.h"

namespace {

// The rules of the walk, and what the one rule that depends on the pattern
// walked needs of it.
struct Rules {
  // Set once, before the walk, by the program's one thread (TvxSetWalkRules,
  // TvxLeaveOutDirectory); read-only after, also by the read-ahead's
  // workers, which start later.
  bool dotNamesListed = false;
  bool staysOnFileSystem = false;
  std::vector<std::string> nameMasks;  // of /e, matched against a name
  std::vector<std::string> pathMasks;  // of /e with a '/', against a full path
  // Noted by the one thread that walks, as each pattern's walk starts.
  std::optional<dev_t> patternDevice;
};
Rules rules;

bool MatchesAny(const std::vector<std::string>& masks, std::string_view text) noexcept {
  return std::any_of(masks.begin(), masks.end(), [text](const std::string& mask) {
    return Posix::MatchesMask(text, mask, Posix::LocaleNameText());
  });
}

}  // namespace

void WINAPI TvxSetWalkRules(BOOL dotNames, BOOL oneFileSystem) {
  rules.dotNamesListed = dotNames != FALSE;
  rules.staysOnFileSystem = oneFileSystem != FALSE;
}

void WINAPI TvxLeaveOutDirectory(LPCSTR mask) {
  const std::string_view text(mask);
  auto& masks = text.find('/') == std::string_view::npos ? rules.nameMasks : rules.pathMasks;
  masks.emplace_back(text);
}

bool Posix::DotNamesListed() noexcept { return rules.dotNamesListed; }

bool Posix::IsHiddenName(const char* name, bool dotNamesListed) noexcept {
  if (name[0] != '.') return false;
  const bool selfOrParent = name[1] == '\0' || (name[1] == '.' && name[2] == '\0');
  return selfOrParent || !dotNamesListed;
}

bool Posix::StaysOnFileSystem() noexcept { return rules.staysOnFileSystem; }

void Posix::NotePatternDevice(dev_t device) noexcept { rules.patternDevice = device; }

bool Posix::LeavesPatternFileSystem(dev_t device) noexcept {
  return rules.staysOnFileSystem && rules.patternDevice && *rules.patternDevice != device;
}

bool Posix::LeavesOutDirectories() noexcept {
  return !rules.nameMasks.empty() || !rules.pathMasks.empty();
}

bool Posix::LeavesOutByPath() noexcept { return !rules.pathMasks.empty(); }

bool Posix::LeavesOut(std::string_view above, std::string_view name) {
  if (MatchesAny(rules.nameMasks, name)) return true;
  if (rules.pathMasks.empty()) return false;
  std::string path(above);
  if (path != "/") path += '/';
  path += name;
  return MatchesAny(rules.pathMasks, path);
}
