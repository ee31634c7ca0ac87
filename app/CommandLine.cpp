#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/tarvex.h"
#include "platform/Win32pas.h"
#include "rtl/Args.h"
#include "rtl/Dirs.h"
#include "rtl/IOCheck.h"
#include "rtl/StdIn.h"
#include "win32/Win32.h"

namespace tarvex {

std::unique_ptr<rtl::TStringList> UserList;
std::unique_ptr<rtl::TStringList> FileList;
std::string StartDir;
std::string StdinLine;
std::string CurArg;
bool Verbose = false;
bool ShortNames = false;
bool Recurse = false;
bool NulTerminated = false;
bool DotNames = false;
bool OneFileSystem = false;
bool ListOwners = false;
bool CountOwners = false;
std::vector<std::string> LeftOutDirectories;
std::int64_t ScannedCount = 0;
std::int64_t MatchCount = 0;

namespace {

constexpr std::string_view kUserOption = "/o:";
constexpr std::string_view kDefaultPattern = "*.*";

// Releases the lists however the stretch from their creation to the end of
// the summary is left.
struct ListsRelease {
  ~ListsRelease() {
    UserList.reset();
    FileList.reset();
  }
};

// A word that sets a run setting to a value.
struct Setting {
  std::string_view word;
  bool* setting;
  bool value;
};

const Setting kRunSettings[] = {
    {"/s", &Recurse, true},   {"/-s", &Recurse, false},      {"/v", &Verbose, true},
    {"/-v", &Verbose, false}, {"/short", &ShortNames, true}, {"/-short", &ShortNames, false},
};

// The settings of the POSIX build. They hold wherever they stand on the
// command line, also for a "-" before them: a list read for "-" under /0
// ends its names with NUL, not with line ends.
const Setting kPosixSettings[] = {
    {"/0", &NulTerminated, true}, {"/-0", &NulTerminated, false}, {"/a", &DotNames, true},
    {"/-a", &DotNames, false},    {"/x", &OneFileSystem, true},   {"/-x", &OneFileSystem, false},
    {"/l", &ListOwners, true},    {"/-l", &ListOwners, false},    {"/c", &CountOwners, true},
    {"/-c", &CountOwners, false},
};

// /e:<mask>, the POSIX build's too: a directory that the mask matches is left
// out of the walk. Its mask keeps its case, as a pattern does.
constexpr std::string_view kLeaveOutOption = "/e:";

bool IsLeaveOutWord(std::string_view lowered) {
  return Win32::kPosixOptions && lowered.starts_with(kLeaveOutOption);
}

// A directory's path has no delimiter at its end: "backup/" means backup.
void NoteLeftOutDirectory(std::string_view word) {
  std::string mask(word.substr(kLeaveOutOption.size()));
  while (mask.size() > 1 && mask.back() == Win32::kPathDelimiter) mask.pop_back();
  if (mask.empty()) ErrorMsg("/e: needs a mask: /e:<name> or /e:<path>", 1);
  LeftOutDirectories.push_back(std::move(mask));
}

const Setting* FindSetting(std::span<const Setting> settings, std::string_view word) {
  for (const Setting& s : settings) {
    if (word == s.word) return &s;
  }
  return nullptr;
}

bool ApplySetting(std::span<const Setting> settings, std::string_view word) {
  const Setting* found = FindSetting(settings, word);
  if (found != nullptr) *found->setting = found->value;
  return found != nullptr;
}

bool SetRunSetting(std::string_view word) { return ApplySetting(kRunSettings, word); }

bool IsPosixSetting(std::string_view word) {
  return Win32::kPosixOptions &&
         (FindSetting(kPosixSettings, word) != nullptr || IsLeaveOutWord(word));
}

// Settled before the argument loop, the last word of each winning.
void ReadPosixSettings(int count) {
  NulTerminated = DotNames = OneFileSystem = ListOwners = CountOwners = false;
  LeftOutDirectories.clear();
  if (!Win32::kPosixOptions) return;
  for (int i = 1; i <= count; ++i) {
    const std::string word = rtl::LowerCase(rtl::ParamStr(i));
    if (IsLeaveOutWord(word)) {
      NoteLeftOutDirectory(rtl::ParamStr(i));
    } else {
      ApplySetting(kPosixSettings, word);
    }
  }
  if (NulTerminated) rtl::StdInEndLinesAtNul();
}

void ReadPatternsFromStdIn() {
  // The end is tested before each read, so empty input adds no pattern. A line goes to the list
  // unparsed: "/s" read here is a pattern, not a setting.
  for (;;) {
    bool eof = rtl::StdInEof();
    rtl::IOCheck();
    if (eof) return;
    StdinLine = rtl::StdInReadLine();
    rtl::IOCheck();
    FileList->Add(StdinLine);
  }
}

}  // namespace

void ParseArguments() {
  int count = rtl::ParamCount();
  ReadPosixSettings(count);
  for (int i = 1; i <= count; ++i) {
    CurArg = rtl::LowerCase(rtl::ParamStr(i));
    // The prefix is matched in the lowered copy, but the text after it is cut from the argument as
    // given, because UserSpecification looks a name up in both forms: "/O:~Bob" hands over "~Bob".
    if (CurArg.compare(0, kUserOption.size(), kUserOption) == 0) {
      CurArg = UserSpecification(std::string_view(rtl::ParamStr(i)).substr(kUserOption.size()));
      UserList->Add(CurArg);
      continue;
    }
    // POSIX settings already took effect in ReadPosixSettings and are only skipped here. On other
    // builds "/0" falls through and becomes a pattern.
    if (SetRunSetting(CurArg) || IsPosixSetting(CurArg)) continue;
    if (CurArg == "-") {
      ReadPatternsFromStdIn();
    } else {
      FileList->Add(rtl::ParamStr(i));
    }
  }
}

void ProgramEntry() {
  StartDir.clear();
  if (rtl::ParamStr(1) == "/?") ShowUsage();
  if (Win32::kPosixOptions && rtl::ParamStr(1) == "--help") ShowHelp();
  if (Win32::kPosixOptions && rtl::ParamStr(1) == "--version") ShowVersion();
  if (!Win32pas::IsWindowsNT()) ErrorMsg("Windows NT is required to run.", 2);
  StartDir = rtl::GetCurrentDir();

  ListsRelease release;
  UserList = std::make_unique<rtl::TStringList>();
  FileList = std::make_unique<rtl::TStringList>();
  Recurse = false;
  ShortNames = false;
  ParseArguments();
  if (FileList->Count() == 0) FileList->Add(std::string(kDefaultPattern));
  if (UserList->Count() == 0)
    ErrorMsg("No users specified on the command-line, use /? for help", 1);
  StopAtUnknownAccounts();
  Win32::SetWalkRules(DotNames, OneFileSystem);
  for (const std::string& mask : LeftOutDirectories) Win32::LeaveOutDirectory(mask);
  RunLoop();
}

}  // namespace tarvex
