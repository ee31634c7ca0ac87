#include "rtl/Search.h"

#include <new>

namespace rtl {

namespace {

constexpr DWORD kFilterableAttributes = 0x1E;

// A search that failed for want of memory has not seen the directory.
void RaiseWhenOutOfMemory() {
  if (GetLastError() == ERROR_NOT_ENOUGH_MEMORY) throw std::bad_alloc();
}

}  // namespace

bool DirectorySearch::FindFirst(const std::string& mask, DWORD attributes, WIN32_FIND_DATAA& data) {
  FindClose();
  if (mask.empty()) return false;
  excluded_ = ~attributes & kFilterableAttributes;
  handle_ = TvxFindFirstFileA(mask.c_str(), &data);
  if (handle_ == INVALID_HANDLE_VALUE) {
    RaiseWhenOutOfMemory();
    return false;
  }
  if (SkipExcluded(data)) return true;
  FindClose();
  return false;
}

bool DirectorySearch::FindNext(WIN32_FIND_DATAA& data) {
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  if (!TvxFindNextFileA(handle_, &data)) {
    RaiseWhenOutOfMemory();
    return false;
  }
  return SkipExcluded(data);
}

bool DirectorySearch::SkipExcluded(WIN32_FIND_DATAA& data) {
  while ((data.dwFileAttributes & excluded_) != 0) {
    if (!TvxFindNextFileA(handle_, &data)) {
      RaiseWhenOutOfMemory();
      return false;
    }
  }
  return true;
}

void DirectorySearch::FindClose() noexcept {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  ::FindClose(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

}  // namespace rtl
