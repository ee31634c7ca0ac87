// The walk's rules that the POSIX build's options set (WalkRules.cpp).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Posix {

/// The rules of the walk, and what the one rule that depends on the pattern
/// walked needs of it.
struct WalkRules {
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

/// With /a: a name beginning with a dot is an ordinary entry, not hidden.
bool DotNamesListed() noexcept;

/// Whether the entry `name` is hidden, and so passed over by the walk and
/// its read-ahead alike: "." and ".." always, so that no search enters
/// them, and any other name beginning with a dot unless `dotNamesListed`
/// (DotNamesListed, or the read-ahead's copy of it).
bool IsHiddenName(const char* name, bool dotNamesListed) noexcept;

/// With /x: a directory on another device than its pattern's directory is
/// listed but not entered.
bool StaysOnFileSystem() noexcept;

/// Notes the device of the directory that a pattern's walk starts in.
void NotePatternDevice(dev_t device) noexcept;

/// With /x: whether a directory on `device` lies on another device than the
/// directory of the pattern being walked.
bool LeavesPatternFileSystem(dev_t device) noexcept;

/// With /e: whether some directories are left out of the walk, neither
/// listed nor entered.
bool LeavesOutDirectories() noexcept;

/// With /e: whether a mask holds a '/', and so a directory's full path
/// decides too (LeavesOut).
bool LeavesOutByPath() noexcept;

/// Whether the walk leaves out the directory `name` of the directory whose
/// full path is `above` (as GetCurrentDirectoryA reports it; looked at only
/// when LeavesOutByPath): its name matches a mask without a '/', or its full
/// path one with a '/'. The rules are set before the walk and only read
/// after it, so the read-ahead's workers ask too.
bool LeavesOut(std::string_view above, std::string_view name);

}  // namespace Posix
