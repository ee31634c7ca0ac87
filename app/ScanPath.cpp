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

void Scan(const std::string& pattern, const ScanSettings& settings, bool forSubdirectory);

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
    Scan(pattern, settings, true);
    rtl::ChDir(scanDir);
    rtl::IOCheck();
  } while (search.FindNext());
}

// Writes the match line of one entry. `line` is the caller's, so that one
// piece of storage serves every line of the directory.
void ListEntry(const std::string& linePrefix, const std::string& entryName, DWORD attributes,
               const ScanSettings& settings, std::string& line) {
  line.assign(linePrefix);
  line += entryName;
  if (settings.shortNames) line = Win32pas::GetShortName(line);
  Win32pas::AnsiToOemInPlace(line);
  if (IsDirectory(attributes)) StrFuncs::AppendBackslash(line);
  rtl::WriteLine(line);
  rtl::IOCheck();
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
    // An owner that cannot be read leaves the empty name, never the name of
    // the entry before.
    account.clear();
    Security::GetFileOwner(entryName, domain, account);
    Win32pas::OemToAnsiInPlace(account);
    ++ScannedCount;
    if (!OwnerMatches(account, settings.users)) continue;
    ++MatchCount;
    ListEntry(linePrefix, entryName, search.Attr(), settings, line);
  } while (search.FindNext());
}

void Scan(const std::string& pattern, const ScanSettings& settings, bool forSubdirectory) {
  std::string mask = kEveryName;
  if (!TryChDir(pattern)) {
    std::string directoryPart = rtl::ExtractFilePath(pattern);
    if (!directoryPart.empty() && !TryChDir(directoryPart)) {
      ErrorMsg(directoryPart + ": Directory not found", 0);
      // The current directory is still the caller's: scanning on here would
      // reach this subdirectory again and never end.
      if (forSubdirectory) return;
    }
    mask = rtl::ExtractFileName(pattern);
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
  Scan(pattern, ScanSettings{users, shortNames, recurse}, false);
}

}  // namespace tarvex
