#!/usr/bin/env bash
# Fails when a source file differs from what clang-format makes of it, or
# when platform knowledge leaks out of win32/.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
clang-format --dry-run --Werror "${files[@]}"
if git grep -n -E '(^|[^A-Za-z0-9_])(_WIN32|_WIN64|__linux__|__unix__|_MSC_VER|__GNUC__|__MINGW32__)([^A-Za-z0-9_]|$)' -- '*.cpp' '*.h' ':!win32/'; then
  echo "platform checks belong in win32/ only" >&2
  exit 1
fi
