#!/usr/bin/env bash
# Builds the release packages of tarvex and checks them: the .deb of the POSIX
# build is installed, run and removed again, so the machine is left as it was;
# the .zip of the Windows build is opened and its program's version record read.
#   scripts/package.sh
# Installing the .deb needs root (or sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi

fail() {
  echo "package.sh: $*" >&2
  exit 1
}

# Runs a command with its output in a log file, shown only when it fails.
quiet() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "failed: $*"; }
}

# Builds one release preset and makes its package in build/<preset>/packages.
package() {
  local dir=build/$1
  mkdir -p "$dir"
  quiet "$dir/configure.log" cmake --preset "$1"
  quiet "$dir/build.log" cmake --build --preset "$1" -j "$jobs"
  rm -rf "$dir/packages"
  quiet "$dir/cpack.log" cpack --config "$dir/CPackConfig.cmake" -B "$dir/packages"
}

# The one file that a glob names, or a failure.
only() {
  if [ $# -ne 1 ] || [ ! -f "$1" ]; then fail "expected one package, found: $*"; fi
  echo "$1"
}

man_warnings() {
  # The warnings are what is kept: standard error, not the page itself.
  { MANWIDTH=80 man --warnings -E UTF-8 -l "$1" >/dev/null; } 2>&1
}

echo "=== manual page ==="
warnings=$(man_warnings docs/tarvex.1) || fail "man failed on docs/tarvex.1: $warnings"
[ -z "$warnings" ] || fail "docs/tarvex.1 has warnings:"$'\n'"$warnings"
echo "docs/tarvex.1: no warnings"

echo "=== build and package ==="
package release
package release-windows
deb=$(only build/release/packages/*.deb)
zip=$(only build/release-windows/packages/*.zip)
# The version that CMakeLists.txt gives the project, which every package and
# the program must carry.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
[[ "$version" =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] ||
  fail "no four-part project version in build/release/CMakeCache.txt: $version"
short_version=${BASH_REMATCH[1]}.${BASH_REMATCH[2]}

echo "=== $deb ==="
dpkg-deb --info "$deb" control
dpkg-deb --contents "$deb"
contents=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
for path in ./usr/bin/tarvex ./usr/share/man/man1/tarvex.1.gz; do
  grep -qx "$path" <<<"$contents" || fail "$deb lacks $path"
done
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tarvex ] || fail "package name is $(field Package)"
[[ "$(field Version)" == "$version" || "$(field Version)" == "${version%.*}-${version##*.}" ]] ||
  fail "version is $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "architecture is $(field Architecture)"
[[ "$(field Maintainer)" == "The tarvex authors <"*@*">" ]] || fail "maintainer is $(field Maintainer)"
grep -qx ./usr/share/doc/tarvex/changelog.gz <<<"$contents" || fail "$deb lacks its changelog"
# Errors fail the package; warnings and notes are shown.
lintian --fail-on error "$deb" || fail "lintian finds errors in $deb"
depends=", $(field Depends),"
for lib in libc6 libstdc++6; do
  [[ "$depends" == *", $lib "* || "$depends" == *", $lib,"* ]] ||
    fail "Depends lacks $lib: $(field Depends)"
done

# The usage screen's first line names the version.
check_usage() {
  local program=$1 status=0 usage first
  usage=$("$program" '/?') || status=$?
  [ "$status" -eq 0 ] || fail "$program /? exited with $status"
  first=${usage%%$'\n'*}
  [[ "$first" == "tarvex v$short_version "* ]] || fail "$program /? begins with: $first"
  echo "$program /?: exit 0, $first"
}

# Empty when no tarvex package is installed (dpkg-query fails for a package
# it has never seen).
installed_version() {
  { dpkg-query -W -f='${Status} ${Version}' tarvex 2>/dev/null || true; } |
    sed -n 's/^install ok installed //p'
}

# Installs the package, checks the program and its manual page where the
# system finds them, and removes it again.
check_installed() {
  echo "=== install $deb ==="
  # A minimal Debian image can tell dpkg to leave out manual pages; this one
  # must be installed to be found.
  $sudo dpkg --path-include=/usr/share/man/man1/tarvex.1.gz -i "$deb" >/dev/null
  trap '$sudo dpkg -r tarvex >/dev/null' EXIT
  check_usage /usr/bin/tarvex
  local page warnings
  page=$(man -w tarvex) || fail "man -w tarvex finds no page"
  [ "$page" = /usr/share/man/man1/tarvex.1.gz ] || fail "man -w tarvex gives $page"
  warnings=$(man_warnings "$page") || fail "man failed on $page: $warnings"
  [ -z "$warnings" ] || fail "$page has warnings:"$'\n'"$warnings"
  echo "man -w tarvex: $page"
  trap - EXIT
  $sudo dpkg -r tarvex >/dev/null
  [ ! -e /usr/bin/tarvex ] || fail "/usr/bin/tarvex is left after dpkg -r"
  [ -z "$(installed_version)" ] || fail "tarvex is still installed after dpkg -r"
  echo "dpkg -r tarvex: removed"
}

# With a tarvex installed already, which the check must not replace or
# remove: the same checks on the package's files unpacked.
check_unpacked() {
  echo "=== unpack $deb (tarvex $1 is installed and stays) ==="
  local root page warnings
  root=$(mktemp -d)
  trap 'rm -rf "$root"' EXIT
  dpkg-deb -x "$deb" "$root"
  check_usage "$root/usr/bin/tarvex"
  page=$root/usr/share/man/man1/tarvex.1.gz
  warnings=$(man_warnings "$page") || fail "man failed on $page: $warnings"
  [ -z "$warnings" ] || fail "$page has warnings:"$'\n'"$warnings"
  echo "$page: no warnings"
  rm -rf "$root"
  trap - EXIT
}

current=$(installed_version)
if [ -n "$current" ]; then
  check_unpacked "$current"
else
  check_installed
fi

echo "=== $zip ==="
python3 - "$zip" "$version" "$short_version" <<'EOF'
"""Lists the zip, checks its files, and reads the version record of tarvex.exe."""
import struct
import sys
import zipfile

zip_path, version, short_version = sys.argv[1:]


def fail(message):
    sys.exit(f"package.sh: {zip_path}: {message}")


def align(offset):
    return (offset + 3) & ~3


def node(data, offset):
    """One VS_VERSIONINFO node: (key, value, children) and where it ends."""
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_start = pos = offset + 6
    while data[pos : pos + 2] != b"\0\0":
        pos += 2
    key = data[key_start:pos].decode("utf-16-le")
    pos = align(pos + 2)
    # A text value's length counts characters; resource compilers disagree on
    # whether the NUL is among them, so the text is cut at its NUL.
    size = value_length * 2 if kind == 1 else value_length
    value = data[pos : pos + size]
    if kind == 1:
        value = value.decode("utf-16-le").split("\0")[0]
    pos = align(pos + size)
    children = []
    while pos < end:
        child, pos = node(data, pos)
        children.append(child)
        pos = align(pos)
    return (key, value, children), end


with zipfile.ZipFile(zip_path) as archive:
    names = archive.namelist()
    for info in archive.infolist():
        print(f"{info.file_size:>10}  {info.filename}")
    inside = {name.split("/", 1)[1]: name for name in names if "/" in name}
    for wanted in ("bin/tarvex.exe", "README.md", "LICENSE"):
        if wanted not in inside:
            fail(f"lacks {wanted}")
    exe = archive.read(inside["bin/tarvex.exe"])

start = exe.find("VS_VERSION_INFO\0".encode("utf-16-le"))
if start < 6:
    fail("tarvex.exe has no version record")
(key, fixed, children), _ = node(exe, start - 6)
signature, _, file_ms, file_ls = struct.unpack_from("<4I", fixed)
if signature != 0xFEEF04BD:
    fail("the version record has no fixed part")
numbers = (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF)
strings = {
    name: text
    for block_key, _, tables in children
    if block_key == "StringFileInfo"
    for _, _, entries in tables
    for name, text, _ in entries
}
expected = {
    "FileVersion": version,
    "ProductVersion": short_version,
    "ProductName": "tarvex",
    "InternalName": "tarvex",
}
print(f"tarvex.exe: file version {'.'.join(map(str, numbers))}", end="")
for name in expected:
    print(f", {name} {strings.get(name)!r}", end="")
print()
if ".".join(map(str, numbers)) != version:
    fail("the fixed file version is not " + version)
for name, text in expected.items():
    if strings.get(name) != text:
        fail(f"{name} is {strings.get(name)!r}, not {text!r}")
EOF
echo "packages: $deb $zip"
