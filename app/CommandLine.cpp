#include <string_view>

#include "app/tarvex.h"
#include "platform/Win32pas.h"
#include "rtl/Args.h"
#include "rtl/Dirs.h"
#include "rtl/IOCheck.h"
#include "rtl/StdIn.h"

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

bool SetRunSetting(std::string_view word) {
  struct Setting {
    std::string_view word;
    bool* setting;
    bool value;
  };
  const Setting settings[] = {
      {"/s", &Recurse, true},   {"/-s", &Recurse, false},      {"/v", &Verbose, true},
      {"/-v", &Verbose, false}, {"/short", &ShortNames, true}, {"/-short", &ShortNames, false},
  };
  for (const Setting& s : settings) {
    if (word == s.word) {
      *s.setting = s.value;
      return true;
    }
  }
  return false;
}

void ReadPatternsFromStdIn() {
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
  for (int i = 1; i <= count; ++i) {
    CurArg = rtl::LowerCase(rtl::ParamStr(i));
    if (CurArg.compare(0, kUserOption.size(), kUserOption) == 0) {
      CurArg.erase(0, kUserOption.size());
      UserList->Add(CurArg);
      continue;
    }
    if (SetRunSetting(CurArg)) continue;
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
  RunLoop();
}

}  // namespace tarvex
