// The path walker.
//
// A recursive scan walks down a tree and back: every directory's
// subdirectories are scanned, one after another and each whole, before its
// own entries. The walk keeps, for each directory on the way down, only
// what it needs to go on there once it comes back: its open subdirectory
// search, where its path ends, and the mask it goes on with. The paths of
// those directories are one string, which each step down extends by a name
// and each step back cuts off again. So memory grows with the length of the
// current path and time with the number of entries, never with depth times
// path, and the depth of a tree costs no stack. Where the system lets the
// walk go on past a directory it cannot come back to, one removed while the
// walk was below it, that directory has its message and the walk goes on in
// the nearest level above it that it comes back to. Which names the walk
// examines is its own rule (IsListedName), not the search's of which
// entries it hides.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/Status.h"
#include "app/tarvex.h"
#include "platform/Security.h"
#include "platform/StrFuncs.h"
#include "platform/Win32pas.h"
#include "rtl/Dirs.h"
#include "rtl/Exceptions.h"
#include "rtl/IOCheck.h"
#include "rtl/Search.h"
#include "rtl/StdOut.h"
#include "win32/Win32.h"

namespace tarvex {

namespace {

constexpr DWORD kSubdirectoryPassAttributes = FILE_ATTRIBUTE_DIRECTORY;
constexpr DWORD kEntryPassAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                       FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                       FILE_ATTRIBUTE_ARCHIVE;
// The mask of every name, as a string for the calls that take one.
const std::string& EveryName() {
  static const std::string everyName = "*.*";
  return everyName;
}

bool IsDirectory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// A failed attempt to enter a pattern's directory is an answer, not an error:
// the error code, 0 when it was entered.
DWORD TryChDir(const std::string& path) {
  rtl::ChDir(path);
  return rtl::IOResult();
}

// The message for a directory that could not be entered. The POSIX build
// gives the system's words for any reason but its absence: "Permission
// denied" told as "Directory not found" sends the user looking for a typo.
std::string NotEnteredMessage(const std::string& directory, DWORD error) {
  const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  if (!Win32::kPosixOptions || missing) return directory + ": Directory not found";
  return directory + ": " + rtl::SysErrorMessage(error);
}

struct ScanSettings {
  const rtl::TStringList& users;
  bool shortNames;
  bool recurse;
};

// Makes the pattern's directory the current one and settles the mask and
// the directory part as written: for a pattern that names a directory, the
// pattern with its delimiter. The error code when its directory part cannot
// be entered (the mask is then its name part all the same), else 0.
DWORD Enter(const std::string& pattern, std::string& mask, std::string& directoryPart) {
  mask = EveryName();
  if (TryChDir(pattern) == 0) {
    directoryPart = StrFuncs::AddBackslash(pattern);
    return 0;
  }
  directoryPart = rtl::ExtractFilePath(pattern);
  mask = rtl::ExtractFileName(pattern);
  return directoryPart.empty() ? 0 : TryChDir(directoryPart);
}

// The short form of a match line. Where the system gives no short form at
// all (the entry is gone, or its name names nothing), the line keeps its
// long form: a match is never an empty line.
std::string ShortLine(const std::string& line) {
  std::string shortLine = Win32pas::GetShortName(line);
  return shortLine.empty() ? line : shortLine;
}

// An owner that cannot be read leaves the empty name, never the name of the
// entry before; the SID is put in `ownerSid` as `sid` asks.
Security::OwnerRead ReadOwner(const std::string& name, Security::SidForm sid, std::string& domain,
                              std::string& account, std::string& ownerSid, DWORD& refusal) {
  account.clear();
  return Security::ReadFileOwner(name, domain, account, ownerSid, sid, refusal);
}

// When the owner's SID is wanted besides its name: for a specification
// that may name it, or for an owner without a name that /l or /c shows.
Security::SidForm SidWanted(const rtl::TStringList& users) {
  if (NamesSomeSid(users)) return Security::SidForm::kAlways;
  return ListOwners || CountOwners ? Security::SidForm::kWithoutName : Security::SidForm::kNever;
}

// The size of a file in bytes, for the census; 0 when it cannot be read.
std::int64_t FileSize(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data)) return 0;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 |
                                   data.nFileSizeLow);
}

// A directory whose subdirectories are being scanned.
struct Level {
  rtl::DirectorySearch subdirectories;
  std::size_t scanDirectoryEnd;  // where its scan directory ends in the walk's path
  std::size_t prefixEnd;         // and its backslash after it
  bool atSubdirectory = false;   // the search stands at an entry not yet taken
  bool everyName = false;        // scanned with "*.*" instead of the pattern's mask
  // The walk's path as it was in the directory above, kept where the system
  // reported this directory by a path that does not extend it.
  std::string pathAbove;
};

// One pattern's scan.
class Scan {
 public:
  explicit Scan(const ScanSettings& settings)
      : settings_(settings), sidWanted_(SidWanted(settings.users)) {}

  PatternScan Run(const std::string& pattern) {
    std::string directoryPart;
    if (const DWORD error = Enter(pattern, mask_, directoryPart); error != 0) {
      // Scanning the name part in the directory that happens to be current
      // would list entries that the pattern does not name.
      ErrorMsg(NotEnteredMessage(directoryPart, error), 0);
      return PatternScan::kNoDirectory;
    }
    // Entered as a whole; a pattern's own "*.*" holds wildcards, and so is
    // told nothing of either way.
    if (mask_ == EveryName()) outcome_ = PatternScan::kDirectory;
    path_ = rtl::GetCurrentDir();
    if (!settings_.recurse) {
      if (Win32::kLinesKeepPatternDirectory) writtenDirectory_ = std::move(directoryPart);
      ScanEntries(std::string_view(), mask_);
      return outcome_;
    }
    StartLevel(false);
    while (!levels_.empty()) Step();
    return outcome_;
  }

 private:
  const std::string& MaskOf(const Level& level) const {
    return level.everyName ? EveryName() : mask_;
  }

  // `path_` holds the new directory's scan directory.
  void StartLevel(bool everyName) {
    Level level;
    level.scanDirectoryEnd = path_.size();
    StrFuncs::AppendBackslash(path_);
    level.prefixEnd = path_.size();
    level.everyName = everyName;
    levels_.push_back(std::move(level));
    Level& started = levels_.back();
    started.atSubdirectory =
        started.subdirectories.FindFirst(EveryName(), kSubdirectoryPassAttributes, found_);
  }

  void Step() {
    StatusTick();
    Level& level = levels_.back();
    while (level.atSubdirectory &&
           (!IsListedName(found_.cFileName, false) || !IsDirectory(found_.dwFileAttributes))) {
      level.atSubdirectory = level.subdirectories.FindNext(found_);
    }
    if (level.atSubdirectory) {
      ScanSubdirectory();
    } else {
      FinishLevel();
    }
  }

  // Scans the subdirectory where the deepest level's search stands: its
  // pattern is the scan directory with its backslash, the subdirectory's
  // name with a backslash, and the mask.
  void ScanSubdirectory() {
    Level& level = levels_.back();
    const std::string& mask = MaskOf(level);
    path_.resize(level.prefixEnd);
    path_ += found_.cFileName;
    const std::size_t nameEnd = path_.size();
    StrFuncs::AppendBackslash(path_);
    // A step down by name is the part of the path past the scan directory.
    const std::size_t stepStart = Win32::kWalkByName ? level.prefixEnd : 0;
    step_.assign(path_, stepStart);
    step_ += mask;
    if (TryChDir(step_) == 0) {
      // The mask names a directory inside the subdirectory, all of which is
      // listed.
      outcome_ = PatternScan::kDirectory;
      EnteredSubdirectory(true, true);
      return;
    }
    step_.resize(path_.size() - stepStart);
    const DWORD error = TryChDir(step_);
    if (error == 0) {
      if (Win32::kWalkByName) path_.resize(nameEnd);
      EnteredSubdirectory(!Win32::kWalkByName, level.everyName);
      return;
    }
    ErrorMsg(NotEnteredMessage(path_, error), 0);
    // The current directory is still this level's: scanning on in it would
    // reach the same subdirectory again and never end.
    if (!Win32::kWalkByName) ChangeBack(level);
    level.atSubdirectory = level.subdirectories.FindNext(found_);
  }

  // The subdirectory is the current directory now. `readBack`: its scan
  // directory is what the system reports, not the path built to enter it.
  void EnteredSubdirectory(bool readBack, bool everyName) {
    std::string pathAbove;
    if (readBack) {
      std::string reported = rtl::GetCurrentDir();
      const std::size_t prefixEnd = levels_.back().prefixEnd;
      if (reported.compare(0, prefixEnd, path_, 0, prefixEnd) != 0) {
        pathAbove.assign(path_, 0, prefixEnd);
      }
      path_ = std::move(reported);
    }
    StartLevel(everyName);
    levels_.back().pathAbove = std::move(pathAbove);
  }

  // Every subdirectory of the deepest level is scanned: its entries follow,
  // and the walk goes back to the level above, or past it to the nearest
  // one it can come back to when that directory is gone.
  void FinishLevel() {
    Level& level = levels_.back();
    level.subdirectories.FindClose();
    path_.resize(level.prefixEnd);
    ScanEntries(path_, MaskOf(level));
    while (LeaveLevel()) {
      Level& above = levels_.back();
      if (ChangeBack(above)) {
        above.atSubdirectory = above.subdirectories.FindNext(found_);
        return;
      }
      ErrorMsg(path_ + ": No such file or directory", 0);
      above.subdirectories.FindClose();
    }
  }

  // Takes the deepest level off the walk and cuts its path back to the
  // level above; false when no level is left.
  bool LeaveLevel() {
    std::string pathAbove = std::move(levels_.back().pathAbove);
    levels_.pop_back();
    if (levels_.empty()) return false;
    if (!pathAbove.empty()) path_ = std::move(pathAbove);
    path_.resize(levels_.back().prefixEnd);
    return true;
  }

  // Changes back to the level's scan directory. A failure is not caught:
  // the walk cannot go on where it is. Only where the walk goes on past a
  // directory that is gone (Win32::kWalkGoesOnPastLostDirectories) does
  // a change back that fails with ERROR_FILE_NOT_FOUND give false instead:
  // nothing more of that directory is scanned.
  bool ChangeBack(const Level& level) {
    if (Win32::kWalkByName) {
      step_ = "..";
    } else {
      step_.assign(path_, 0, level.scanDirectoryEnd);
    }
    rtl::ChDir(step_);
    if (Win32::kWalkGoesOnPastLostDirectories && rtl::InOutRes() == ERROR_FILE_NOT_FOUND) {
      rtl::IOResult();
      return false;
    }
    rtl::IOCheck();
    return true;
  }

  // `linePrefix` starts every match line as the system resolves it from the
  // current directory: the scan directory with its backslash when
  // recursion is on, else nothing (ListEntry puts the pattern's directory
  // as written in front of it).
  void ScanEntries(std::string_view linePrefix, const std::string& mask) {
    rtl::TSearchRec search;
    if (!search.FindFirst(mask, kEntryPassAttributes)) return;
    const bool writtenLiterally = !HasWildcard(mask);
    do {
      StatusTick();
      if (!IsListedName(search.Name(), writtenLiterally)) continue;
      entryName_ = search.Name();
      DWORD refusal = 0;
      const Security::OwnerRead read =
          ReadOwner(entryName_, sidWanted_, domain_, account_, ownerSid_, refusal);
      // Gone since the listing: a moment later the listing would not have
      // held it, and an orphan it is not.
      if (read == Security::OwnerRead::kGone) continue;
      ++ScannedCount;
      if (read == Security::OwnerRead::kRefused && Win32::kPosixOptions) {
        // An owner unknown is no owner without a name: listed by /o: or a
        // negated name, it would be handed to chown as an orphan.
        ErrorMsg(EntryPath(linePrefix, search) + ": " + rtl::SysErrorMessage(refusal), 0);
        continue;
      }
      if (!OwnerMatches(account_, SidToMatch(), settings_.users)) continue;
      ++MatchCount;
      if (CountOwners) {
        CountEntry(search);
      } else {
        ListEntry(linePrefix, search);
      }
    } while (search.FindNext());
  }

  // The owner's SID for the filter only where a specification may name it:
  // an orphan's that /l or /c shows would be lowered for every entry in
  // vain.
  std::string_view SidToMatch() const {
    return sidWanted_ == Security::SidForm::kAlways ? std::string_view(ownerSid_)
                                                    : std::string_view();
  }

  // The census takes the place of the line, whatever else was asked for.
  void CountEntry(const rtl::TSearchRec& search) {
    const bool directory = IsDirectory(search.Attr());
    CountInCensus(OwnerShown(account_, ownerSid_), directory, directory ? 0 : FileSize(entryName_));
  }

  // The entry as its line would name it, for a message.
  std::string EntryPath(std::string_view linePrefix, const rtl::TSearchRec& search) const {
    std::string path(writtenDirectory_);
    path += linePrefix;
    path += entryName_;
    if (IsDirectory(search.Attr())) StrFuncs::AppendBackslash(path);
    return path;
  }

  // The line: with /l the owner and a tab, then the path. That is the
  // pattern's directory as written, where the platform keeps it on lines
  // without recursion, and the name as the system resolves it from the
  // current directory (behind the scan directory with recursion), which
  // /short shortens.
  void ListEntry(std::string_view linePrefix, const rtl::TSearchRec& search) {
    line_.clear();
    if (ListOwners) {
      line_ += OwnerShown(account_, ownerSid_);
      line_ += '\t';
    }
    const std::size_t pathStart = line_.size();
    line_ += writtenDirectory_;
    const std::size_t resolvedStart = line_.size();
    line_ += linePrefix;
    line_ += entryName_;
    if (settings_.shortNames) ShortenPath(resolvedStart);
    Win32pas::AnsiToOemInPlace(line_);
    if (IsDirectory(search.Attr())) StrFuncs::AppendBackslash(line_);
    WriteMatchLine(line_, pathStart);
  }

  // The line from `from` on, a path that the system resolves from the
  // current directory, in its short form.
  void ShortenPath(std::size_t from) {
    const std::string shortPath = ShortLine(line_.substr(from));
    line_.replace(from, std::string::npos, shortPath);
  }

  const ScanSettings& settings_;
  const Security::SidForm sidWanted_;
  PatternScan outcome_ = PatternScan::kNamePart;
  std::string mask_;  // the pattern's
  // What starts every line without recursion, where the platform keeps the
  // pattern's directory on its lines (Win32::kLinesKeepPatternDirectory).
  std::string writtenDirectory_;
  // The deepest level's scan directory and its backslash, and past them
  // whatever is being built below it.
  std::string path_;
  std::vector<Level> levels_;
  WIN32_FIND_DATAA found_;  // the subdirectory searches' current entry
  // Storage kept from one directory to the next.
  std::string step_;
  std::string entryName_;
  std::string domain_;
  std::string account_;
  std::string ownerSid_;
  std::string line_;
};

}  // namespace

bool HasWildcard(std::string_view mask) { return mask.find_first_of("*?") != mask.npos; }

// The walker's own rule, not the one by which a search hides entries: on a
// platform that examines a dot name written out in full, it examines one
// that the search may hide.
bool IsListedName(const char* name, bool writtenLiterally) {
  if (name[0] != '.') return true;
  // The directory itself and its parent are never entries of their own.
  const bool selfOrParent = name[1] == '\0' || (name[1] == '.' && name[2] == '\0');
  if (selfOrParent) return false;
  return DotNames || (writtenLiterally && Win32::kLiteralDotNamesExamined);
}

PatternScan ScanPath(const std::string& pattern, const rtl::TStringList& users, bool shortNames,
                     bool recurse) {
  const ScanSettings settings{users, shortNames, recurse};
  return Scan(settings).Run(pattern);
}

}  // namespace tarvex
