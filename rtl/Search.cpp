#include "rtl/Search.h"

namespace rtl {

namespace {
constexpr DWORD kFilterableAttributes = 0x1E;
}

bool TSearchRec::FindFirst(const std::string& mask, DWORD attributes) {
  FindClose();
  if (mask.empty()) return false;
  excluded_ = ~attributes & kFilterableAttributes;
  handle_ = FindFirstFileA(mask.c_str(), &data_);
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  if (SkipExcluded()) return true;
  FindClose();
  return false;
}

bool TSearchRec::FindNext() {
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  return FindNextFileA(handle_, &data_) && SkipExcluded();
}

bool TSearchRec::SkipExcluded() {
  while ((data_.dwFileAttributes & excluded_) != 0) {
    if (!FindNextFileA(handle_, &data_)) return false;
  }
  return true;
}

void TSearchRec::FindClose() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  ::FindClose(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

}  // namespace rtl
