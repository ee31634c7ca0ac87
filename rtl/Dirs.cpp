#include "rtl/Dirs.h"

#include <algorithm>
#include <cstring>

#include "rtl/IOCheck.h"
#include "win32/Win32.h"

namespace rtl {

void ChDir(const std::string& path) {
  if (!SetCurrentDirectoryA(path.c_str())) SetInOutRes(GetLastError());
}

std::string GetCurrentDir() {
  // Filled by the call, not cleared first: that would touch the whole
  // buffer for every directory of a walk.
  char buffer[Win32::kMaxPath];
  buffer[0] = '\0';
  DWORD length = GetCurrentDirectoryA(Win32::kMaxPath, buffer);
  if (length < Win32::kMaxPath) return std::string(buffer, strnlen(buffer, length));
  // A longer path is asked for again with the size that the call reported;
  // it may have grown in between, so it is asked for until it fits.
  std::string path;
  do {
    path.assign(length, '\0');
    length = GetCurrentDirectoryA(length, path.data());
  } while (length >= path.size());
  path.resize(strnlen(path.c_str(), length));
  return path;
}

namespace {

bool IsPathSeparator(char c) {
  return std::ranges::find(Win32::kPathSeparators, c) != Win32::kPathSeparators.end();
}

// From the start: only there can a byte be known as the second byte of a
// double-byte character, which is no separator whatever its value.
std::size_t NameStart(std::string_view path) {
  std::size_t start = 0;
  for (std::size_t at = 0; at < path.size(); ++at) {
    if (Win32::IsLeadByte(path[at])) {
      ++at;
    } else if (IsPathSeparator(path[at])) {
      start = at + 1;
    }
  }
  return start;
}

}  // namespace

std::string ExtractFilePath(std::string_view path) {
  return std::string(path.substr(0, NameStart(path)));
}

std::string ExtractFileName(std::string_view path) {
  return std::string(path.substr(NameStart(path)));
}

}  // namespace rtl
