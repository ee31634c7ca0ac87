#include "app/tarvex.h"
#include "platform/Security.h"
#include "platform/StrFuncs.h"
#include "platform/Win32pas.h"
#include "rtl/Dirs.h"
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
constexpr const char* kEveryName = "*.*";

bool IsDotName(const char* name) { return name[0] == '.'; }

bool IsDirectory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// A failed attempt to enter a pattern's directory is an answer, not an error.
bool TryChDir(const std::string& path) {
  rtl::ChDir(path);
  return rtl::IOResult() == 0;
}

struct ScanSettings {
  const rtl::TStringList& users;
  bool shortNames;
  bool recurse;
};

// What a call made for a subdirectory knows of it besides its pattern.
struct Subdirectory {
  const std::string& prefix;  // the parent's scan directory with its backslash
  const char* alias;          // the short alias that the search gave, or ""
};

void Scan(const std::string& pattern, const ScanSettings& settings,
          const Subdirectory* subdirectory);

// `prefix` is the scan directory with its backslash.
void ScanSubdirectories(const std::string& scanDir, const std::string& prefix,
                        const std::string& mask, const ScanSettings& settings) {
  rtl::TSearchRec search;
  if (!search.FindFirst(kEveryName, kSubdirectoryPassAttributes)) return;
  // One string for every subdirectory's pattern keeps its storage between them.
  std::string pattern;
  do {
    if (IsDotName(search.Name()) || !IsDirectory(search.Attr())) continue;
    pattern.assign(prefix);
    pattern += search.Name();
    StrFuncs::AppendBackslash(pattern);
    pattern += mask;
    const Subdirectory subdirectory{prefix, search.AlternateName()};
    Scan(pattern, settings, &subdirectory);
    rtl::ChDir(scanDir);
    rtl::IOCheck();
  } while (search.FindNext());
}

// The short form of a match line. A name that the ANSI code page cannot
// represent comes from the search with '?' or a best-fit letter in place of
// a character and names nothing; its alias does. Where the system gives no
// short form at all (the entry is gone), the line keeps its long form: a
// match is never an empty line.
std::string ShortLine(const std::string& line, const std::string& linePrefix, const char* alias) {
  std::string shortLine = Win32pas::GetShortName(line);
  if (shortLine.empty() && alias[0] != '\0') {
    shortLine = Win32pas::GetShortName(linePrefix + alias);
  }
  return shortLine.empty() ? line : shortLine;
}

// Writes the match line of the search's entry. `line` is the caller's, so
// that one piece of storage serves every line of the directory.
void ListEntry(const std::string& linePrefix, const std::string& entryName,
               const rtl::TSearchRec& search, const ScanSettings& settings, std::string& line) {
  line.assign(linePrefix);
  line += entryName;
  if (settings.shortNames) line = ShortLine(line, linePrefix, search.AlternateName());
  Win32pas::AnsiToOemInPlace(line);
  if (IsDirectory(search.Attr())) StrFuncs::AppendBackslash(line);
  rtl::WriteLine(line);
  rtl::IOCheck();
}

// An owner that cannot be read leaves the empty name, never the name of the
// entry before. An entry whose name the ANSI code page cannot represent has
// its owner read through its alias, when the search gives one.
void ReadOwner(const std::string& entryName, const rtl::TSearchRec& search, std::string& domain,
               std::string& account) {
  account.clear();
  if (Security::GetFileOwner(entryName, domain, account)) return;
  if (search.AlternateName()[0] != '\0') {
    Security::GetFileOwner(search.AlternateName(), domain, account);
  }
}

// `linePrefix` starts every match line: the scan directory with its
// backslash when recursion is on, else nothing.
void ScanEntries(const std::string& linePrefix, const std::string& mask,
                 const ScanSettings& settings) {
  rtl::TSearchRec search;
  if (!search.FindFirst(mask, kEntryPassAttributes)) return;
  std::string entryName;
  std::string domain;
  std::string account;
  std::string line;
  do {
    if (IsDotName(search.Name())) continue;
    entryName = search.Name();
    ReadOwner(entryName, search, domain, account);
    ++ScannedCount;
    if (!OwnerMatches(account, settings.users)) continue;
    ++MatchCount;
    ListEntry(linePrefix, entryName, search, settings, line);
  } while (search.FindNext());
}

// Makes the pattern's directory the current one and settles the mask; false
// when its directory part cannot be entered (the mask is then its name part
// all the same).
bool Enter(const std::string& pattern, std::string& mask, std::string& directoryPart) {
  mask = kEveryName;
  if (TryChDir(pattern)) return true;
  directoryPart = rtl::ExtractFilePath(pattern);
  mask = rtl::ExtractFileName(pattern);
  return directoryPart.empty() || TryChDir(directoryPart);
}

// A subdirectory whose name the ANSI code page cannot represent is entered
// through its alias, so that its subtree is walked.
bool EnterThroughAlias(const Subdirectory* subdirectory, std::string& mask) {
  if (subdirectory == nullptr || subdirectory->alias[0] == '\0') return false;
  std::string pattern = subdirectory->prefix + subdirectory->alias;
  pattern += platform::kPathDelimiter;
  pattern += mask;
  std::string directoryPart;
  return Enter(pattern, mask, directoryPart);
}

void Scan(const std::string& pattern, const ScanSettings& settings,
          const Subdirectory* subdirectory) {
  std::string mask;
  std::string directoryPart;
  if (!Enter(pattern, mask, directoryPart) && !EnterThroughAlias(subdirectory, mask)) {
    ErrorMsg(directoryPart + ": Directory not found", 0);
    // The current directory is still the caller's: scanning on here would
    // reach this subdirectory again and never end.
    if (subdirectory != nullptr) return;
  }
  std::string scanDir = rtl::GetCurrentDir();
  // Every subdirectory path and every match line of a recursive scan starts
  // with this; it is built once per directory.
  const std::string prefix = settings.recurse ? StrFuncs::AddBackslash(scanDir) : std::string();
  if (settings.recurse) ScanSubdirectories(scanDir, prefix, mask, settings);
  ScanEntries(prefix, mask, settings);
}

}  // namespace

void ScanPath(const std::string& pattern, const rtl::TStringList& users, bool shortNames,
              bool recurse) {
  Scan(pattern, ScanSettings{users, shortNames, recurse}, nullptr);
}

}  // namespace tarvex
