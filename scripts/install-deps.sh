#!/usr/bin/env bash
# Installs what building and testing tarvex needs on a fresh Debian machine.
set -euo pipefail
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends \
  cmake make g++ googletest libgtest-dev python3 \
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 \
  clang libclang-rt-dev clang-format clang-tidy shellcheck flake8 \
  man-db file dpkg-dev lintian valgrind strace util-linux locales
