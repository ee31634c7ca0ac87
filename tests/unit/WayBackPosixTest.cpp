// The walk's way back up ("..") as the POSIX layer serves it: to the very
// directory that the walk went down from, whatever was renamed or put in
// its place meanwhile, and past one that is gone, to the nearest directory
// above it that is still there. The walk goes down T/P/D as the walker
// does: each directory entered by the name that a search of the one above
// just delivered.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/unit/Fixtures.h"
#include "win32/Win32.h"

namespace {

namespace fs = std::filesystem;

// Each directory of the tree holds a file that names it, "mark-" and its
// name as the tree was made, and moves with it: the walk's current
// directory is the one whose mark a search of it lists.
void Mark(const fs::path& directory, const std::string& name) {
  std::ofstream(directory / ("mark-" + name)).put('\n');
}

std::string CurrentMark() {
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA("mark-*", &data);
  if (search == INVALID_HANDLE_VALUE) return "no mark";
  FindClose(search);
  return data.cFileName;
}

// A search of the current directory that stands at the directory `name`,
// as the walker's stands when it enters one; closed as the object goes.
class FoundDirectory {
 public:
  explicit FoundDirectory(const std::string& name) {
    WIN32_FIND_DATAA data;
    handle_ = FindFirstFileA("*", &data);
    bool found = handle_ != INVALID_HANDLE_VALUE;
    while (found && name != data.cFileName) found = FindNextFileA(handle_, &data) != FALSE;
    if (!found) ADD_FAILURE() << "no search delivered " << name;
  }
  FoundDirectory(const FoundDirectory&) = delete;
  FoundDirectory& operator=(const FoundDirectory&) = delete;
  ~FoundDirectory() { Close(); }

  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
  return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

// What is done to the tree while the walk is in T/P/D, and where each step
// back must then lead: to T or P as the tree was made, by the path the walk
// came down by, or nowhere ("gone": the step fails with
// ERROR_FILE_NOT_FOUND and the walk stays where it was).
struct Case {
  const char* name;
  std::function<void(const fs::path& root)> change;
  // Else P's search is closed and the listing cache keeps another in its
  // place: no search holds a descriptor of P, as after the budget gave it
  // up.
  bool searchOfPHeld;
  std::vector<const char*> stepsLeadTo;
};

std::vector<Case> Cases() {
  return {
      {"P renamed: back to it, by the path the walk came by",
       [](const fs::path& root) { fs::rename(root / "T/P", root / "T/Q"); },
       true,
       {"P", "T"}},
      {"P swapped for a link out of the tree: back to P itself",
       [](const fs::path& root) {
         fs::rename(root / "T/P", root / "T/P.was");
         fs::create_directory_symlink(root / "outside", root / "T/P");
       },
       true,
       {"P", "T"}},
      {"D moved out and P removed: P is gone, and the next step reaches T",
       [](const fs::path& root) {
         fs::rename(root / "T/P/D", root / "D");
         fs::remove_all(root / "T/P");
       },
       true,
       {"gone", "T"}},
      {"D moved out and P renamed, its search given up: P is out of reach",
       [](const fs::path& root) {
         fs::rename(root / "T/P/D", root / "D");
         fs::rename(root / "T/P", root / "T/Q");
       },
       false,
       {"gone", "T"}},
  };
}

// Lists the current directory and closes the search, which the listing
// cache then keeps in place of the one it kept before.
void ListCurrentDirectory() {
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA("*", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
}

// Goes down T/P/D, makes the case's change and steps back as it says.
void WalkBack(const Case& c) {
  const unit::TempDir tree;
  const fs::path& root = tree.Path();
  fs::create_directories(root / "T/P/D");
  fs::create_directories(root / "outside/P/D");
  Mark(root / "T", "T");
  Mark(root / "T/P", "P");
  Mark(root / "T/P/D", "D");
  Mark(root / "outside/P", "outside P");
  Mark(root / "outside/P/D", "outside D");
  const std::map<std::string, std::string> paths = {{"T", ""}, {"P", "/P"}};
  const unit::CurrentDirScope start(root / "T");
  const std::string startPath = CurrentDirectory();
  // Each level's search stands at the directory below it, as the walker's.
  FoundDirectory inT("P");
  ASSERT_TRUE(SetCurrentDirectoryA("P/"));
  FoundDirectory inP("D");
  ASSERT_TRUE(SetCurrentDirectoryA("D/"));
  if (!c.searchOfPHeld) {
    inP.Close();
    ListCurrentDirectory();
  }
  c.change(root);
  std::string expected = "mark-D";
  for (const std::string step : c.stepsLeadTo) {
    SCOPED_TRACE(step);
    const bool back = SetCurrentDirectoryA("..") != FALSE;
    if (step == "gone") {
      EXPECT_FALSE(back);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    } else {
      ASSERT_TRUE(back);
      expected = "mark-" + std::string(step);
      EXPECT_EQ(CurrentDirectory(), startPath + paths.at(step));
    }
    // A step that fails leaves the walk where it was.
    EXPECT_EQ(CurrentMark(), expected);
  }
}

TEST(WayBackPosix, LeadsToTheDirectoryLeftOrPastIt) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    WalkBack(c);
  }
}

}  // namespace
