// The directory search with its attribute filter.
#pragma once

#include <string>
#include <utility>

#include "win32/Win32.h"

namespace rtl {

/// One directory search, delivering its entries into a record that the
/// caller keeps. The search is opened with a mask relative to the current
/// directory and an attribute mask; it passes over every entry whose
/// attribute bits share a bit with the exclusion mask, the complement of the
/// attribute mask ANDed with 0x1E (hidden, system, volume label, directory).
/// The search is closed exactly once: by FindClose or, at the latest, when
/// it goes out of scope. A system out of memory for a search raises
/// std::bad_alloc rather than look like a directory with nothing in it.
/// Every name it delivers is one that the calls taking names resolve to
/// that entry or to none, never to another (TvxFindFirstFileA): one that the
/// ANSI code page cannot carry comes as the entry's short alias.
class DirectorySearch {
 public:
  DirectorySearch() noexcept = default;
  DirectorySearch(DirectorySearch&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)), excluded_(other.excluded_) {}
  DirectorySearch& operator=(DirectorySearch&&) = delete;
  ~DirectorySearch() { FindClose(); }

  /// Opens the search and moves to its first entry; false when nothing
  /// matches, the directory cannot be read or the mask is empty.
  bool FindFirst(const std::string& mask, DWORD attributes, WIN32_FIND_DATAA& data);

  /// Moves to the next entry; false at the first failure, whatever its reason.
  bool FindNext(WIN32_FIND_DATAA& data);

  /// Closes the search; closing one that is not open does nothing.
  void FindClose() noexcept;

 private:
  bool SkipExcluded(WIN32_FIND_DATAA& data);

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  DWORD excluded_ = 0;
};

/// A directory search and its current entry.
class TSearchRec {
 public:
  // Only the names and the attributes are ever read, and only once a search
  // has filled them: clearing the whole record would cost a name-sized
  // memset for every search.
  TSearchRec() noexcept {
    data_.dwFileAttributes = 0;
    data_.cFileName[0] = '\0';
  }

  bool FindFirst(const std::string& mask, DWORD attributes) {
    return search_.FindFirst(mask, attributes, data_);
  }
  bool FindNext() { return search_.FindNext(data_); }
  void FindClose() noexcept { search_.FindClose(); }

  /// The current entry's name and attribute bits.
  const char* Name() const noexcept { return data_.cFileName; }
  DWORD Attr() const noexcept { return data_.dwFileAttributes; }

 private:
  DirectorySearch search_;
  WIN32_FIND_DATAA data_;
};

}  // namespace rtl
