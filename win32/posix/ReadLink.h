// Reading a symbolic link whole.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <optional>
#include <string>

namespace Posix {

/// The target of the symbolic link `path`; nothing, with errno set, when it
/// cannot be read. readlink truncates silently, so the buffer grows until
/// the result is shorter than it.
inline std::optional<std::string> ReadLink(const char* path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = readlink(path, target.data(), target.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace Posix
