#!/usr/bin/env bash
# Installs the package that scripts/package.sh built for this machine, or
# upgrades an installed tarvex to it (dpkg -i replaces an older version).
# Runs dpkg through sudo only when not root.
#   scripts/install.sh
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
shopt -s nullglob
debs=(build/release/packages/tarvex_*_"$(dpkg --print-architecture)".deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "install.sh: expected one package in build/release/packages; run scripts/package.sh" >&2
  exit 1
fi
$sudo dpkg -i "${debs[0]}"
echo "installed: $(dpkg-query -W -f='${Package} ${Version}' tarvex)"
