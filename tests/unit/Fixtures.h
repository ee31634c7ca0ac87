// Real temporary trees, the current directory and the few facts of the
// platform that tests of the file system need.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include "win32/Win32.h"

namespace unit {

/// A full path in the form that the system takes as written, so that a test
/// can make entries named like devices (aux.txt) or paths past MAX_PATH: the
/// \\?\ form on Windows, the path itself on POSIX.
std::filesystem::path Literally(const std::filesystem::path& full);

/// Removes a directory with everything in it, entries named like devices
/// and paths past MAX_PATH too; what cannot be removed stays.
void RemoveTree(const std::filesystem::path& full);

/// A fresh, empty directory under the system's temporary directory, removed
/// with everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    // Eight characters at most, so that the name is its own 8.3 form.
    do {
      path_ = base / ("tvx" + std::to_string(random() % 100000));
    } while (!std::filesystem::create_directory(path_));
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() { RemoveTree(path_); }

  const std::filesystem::path& Path() const noexcept { return path_; }

  /// The entry's path as the program's own routines take it.
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

/// Makes a directory the current one and changes back when the object goes.
/// Both changes go through SetCurrentDirectoryA, as the program's own do: the
/// POSIX layer keeps the current directory's path, as Windows does, and a
/// change behind its back would leave that path stale.
class CurrentDirScope {
 public:
  explicit CurrentDirScope(const std::filesystem::path& dir)
      : previous_(std::filesystem::current_path()) {
    if (!SetCurrentDirectoryA(dir.string().c_str())) {
      throw std::runtime_error("cannot change to " + dir.string());
    }
  }
  CurrentDirScope(const CurrentDirScope&) = delete;
  CurrentDirScope& operator=(const CurrentDirScope&) = delete;
  ~CurrentDirScope() { SetCurrentDirectoryA(previous_.string().c_str()); }

 private:
  std::filesystem::path previous_;
};

/// Creates an empty file.
inline void WriteEmptyFile(const std::filesystem::path& path) { std::ofstream{path}; }

/// Gives the entry the hidden attribute: a name beginning with a dot is hidden
/// already on POSIX; Windows keeps the attribute apart from the name.
void MakeHidden(const std::filesystem::path& path);

/// The account name of the user that runs the tests, as the owner lookup
/// gives it for entries that user creates; empty when it cannot be found.
std::string CurrentUserName();

/// Whether the directory search gives a long name its short (8.3) alias:
/// Windows (under Wine, on every volume) does, a POSIX file system keeps none.
bool SearchGivesAliases();

}  // namespace unit
