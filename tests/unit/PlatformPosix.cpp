#include <pwd.h>
#include <unistd.h>

#include "tests/unit/Fixtures.h"

namespace unit {

// A POSIX file system has no hidden attribute: the search reports every name
// that begins with a dot as hidden, and the tests give hidden entries such
// names.
void MakeHidden(const std::filesystem::path&) {}

std::filesystem::path Literally(const std::filesystem::path& full) { return full; }

bool SearchGivesAliases() { return false; }

void RemoveTree(const std::filesystem::path& full) {
  std::error_code ignored;
  std::filesystem::remove_all(full, ignored);
}

std::string CurrentUserName() {
  const passwd* user = getpwuid(geteuid());
  return user != nullptr ? user->pw_name : "";
}

}  // namespace unit
