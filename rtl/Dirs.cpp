#include "rtl/Dirs.h"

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
  char buffer[platform::kMaxPath];
  buffer[0] = '\0';
  GetCurrentDirectoryA(platform::kMaxPath, buffer);
  return std::string(buffer, strnlen(buffer, platform::kMaxPath));
}

namespace {

std::size_t NameStart(std::string_view path) {
  std::size_t last = path.find_last_of(platform::kPathSeparators);
  return last == std::string_view::npos ? 0 : last + 1;
}

}  // namespace

std::string ExtractFilePath(std::string_view path) {
  return std::string(path.substr(0, NameStart(path)));
}

std::string ExtractFileName(std::string_view path) {
  return std::string(path.substr(NameStart(path)));
}

}  // namespace rtl
