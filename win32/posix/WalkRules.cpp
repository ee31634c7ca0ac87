/*
 * Stores the walk's options in the rules object of TheWalk and answers from it which directories
 * are left out or lie on another device. The setters and NotePatternDevice write there without a
 * lock, the queries only read. IsHiddenName alone takes its rule as an argument.
 */
#include "win32/posix/WalkRules.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "win32/posix/Locale.h"
#include "win32/posix/Walk.h"
#include "win32/posix/Wildcard.h"
#include "win32/posix/Windows.h"

namespace {

Posix::WalkRules& Rules() noexcept { return Posix::TheWalk().rules; }

bool MatchesAny(const std::vector<std::string>& masks, std::string_view text) noexcept {
  return std::any_of(masks.begin(), masks.end(), [text](const std::string& mask) {
    return Posix::MatchesMask(text, mask, Posix::LocaleNameText());
  });
}

}  // namespace

void WINAPI TvxSetWalkRules(BOOL dotNames, BOOL oneFileSystem) {
  Rules().dotNamesListed = dotNames != FALSE;
  Rules().staysOnFileSystem = oneFileSystem != FALSE;
}

void WINAPI TvxLeaveOutDirectory(LPCSTR mask) {
  const std::string_view text(mask);
  auto& masks = text.find('/') == std::string_view::npos ? Rules().nameMasks : Rules().pathMasks;
  masks.emplace_back(text);
}

bool Posix::DotNamesListed() noexcept { return Rules().dotNamesListed; }

bool Posix::IsHiddenName(const char* name, bool dotNamesListed) noexcept {
  if (name[0] != '.') return false;
  // The order of the tests keeps name[2] unread for ".", which ends at name[1]; "..a" is no parent
  // entry.
  const bool selfOrParent = name[1] == '\0' || (name[1] == '.' && name[2] == '\0');
  return selfOrParent || !dotNamesListed;
}

bool Posix::StaysOnFileSystem() noexcept { return Rules().staysOnFileSystem; }

void Posix::NotePatternDevice(dev_t device) noexcept { Rules().patternDevice = device; }

bool Posix::LeavesPatternFileSystem(dev_t device) noexcept {
  // Until a device is noted, nothing counts as outside.
  return Rules().staysOnFileSystem && Rules().patternDevice && *Rules().patternDevice != device;
}

bool Posix::LeavesOutDirectories() noexcept {
  return !Rules().nameMasks.empty() || !Rules().pathMasks.empty();
}

bool Posix::LeavesOutByPath() noexcept { return !Rules().pathMasks.empty(); }

bool Posix::LeavesOut(std::string_view above, std::string_view name) {
  if (MatchesAny(Rules().nameMasks, name)) return true;
  if (Rules().pathMasks.empty()) return false;
  std::string path(above);
  // Under the root, "usr" must give "/usr": "//usr" would miss a mask "/usr".
  if (path != "/") path += '/';
  path += name;
  return MatchesAny(Rules().pathMasks, path);
}
