/*
 * Supplies the Windows side of the test fixtures' helpers: hiding files, literal path forms,
 * removal of deep trees and the user's name.
 */
#include <memory>

#include "tests/unit/Fixtures.h"
#include "win32/Win32.h"

namespace unit {

void MakeHidden(const std::filesystem::path& path) {
  const std::string name = path.string();
  // The old attributes are read and kept, since the call replaces the whole set.
  SetFileAttributesA(name.c_str(), GetFileAttributesA(name.c_str()) | FILE_ATTRIBUTE_HIDDEN);
}

std::filesystem::path Literally(const std::filesystem::path& full) {
  // This prefix turns off path normalization, so the path must already be absolute and use
  // backslashes.
  return L"\\\\?\\" + full.wstring();
}

bool SearchGivesAliases() { return true; }

// The standard library's removal stops at MAX_PATH, in the \\?\ form too.
void RemoveTree(const std::filesystem::path& full) {
  const std::wstring path = Literally(full).wstring();
  WIN32_FIND_DATAW data;
  const HANDLE first = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (first != INVALID_HANDLE_VALUE) {
    // Closed before the directory goes.
    const std::unique_ptr<void, decltype(&FindClose)> search(first, &FindClose);
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(full / name);
      } else {
        DeleteFileW(Literally(full / name).c_str());
      }
    } while (FindNextFileW(search.get(), &data));
  }
  // Succeeds only on an empty directory, hence after the loop.
  RemoveDirectoryW(path.c_str());
}

std::string CurrentUserName() {
  // Room for a user name of 256 characters and its NUL.
  char name[257] = {};
  DWORD size = sizeof name;
  return GetUserNameA(name, &size) ? name : "";
}

}  // namespace unit
