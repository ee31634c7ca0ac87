#include "tests/unit/Fixtures.h"
#include "win32/Win32.h"

namespace unit {

void MakeHidden(const std::filesystem::path& path) {
  const std::string name = path.string();
  SetFileAttributesA(name.c_str(), GetFileAttributesA(name.c_str()) | FILE_ATTRIBUTE_HIDDEN);
}

std::string CurrentUserName() {
  char name[257] = {};
  DWORD size = sizeof name;
  return GetUserNameA(name, &size) ? name : "";
}

}  // namespace unit
