#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installation as a user meets it: installs the release build into a temporary prefix, builds
# and runs the example consumer of the library against it (shared and static), makes the
# Debian packages, checks them with lintian, installs them on this machine, builds and runs the
# example against the installed libraries, runs the installed planner on a copy of the
# installed bundled data, reads every manual page, and removes the packages again.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${INSTALL_BUILD_DIR:-build}
programs=(stplan stplan-gen stplan-check stplan-plot)
packages=(stplan libstplan1 libstplan-dev)

work=$(mktemp -d)
package_installed=0
cleanup() {
  if ((package_installed)); then dpkg -r "${packages[@]}" >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Runs a command with its output kept aside, shown only when it fails.
quietly() {
  "$@" >"$work/log" 2>&1 || { cat "$work/log"; return 1; }
}

# The release build of the earlier steps when there is one.
if [ ! -f "$build/CMakeCache.txt" ]; then
  quietly cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTPLAN_BUILD_TESTS=OFF
fi
quietly cmake --build "$build" -j "${INSTALL_BUILD_JOBS:-8}"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
# stplan-batch where the build has it.
if [ -n "$(find "$build" -name stplan-batch -type f -perm -u+x -print -quit)" ]; then
  programs+=(stplan-batch)
fi
if [ -n "$(find "$build" -name stplan-import -type f -perm -u+x -print -quit)" ]; then
  programs+=(stplan-import)
fi

# Reads a manual page as man does; any warning fails.
read_manual_page() {
  local warnings
  warnings=$(MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$1: $warnings"
    return 1
  fi
  MANWIDTH=80 man -l "$1" | grep -q "EXIT STATUS"
}

# The planner's console text without the processor time of its last line.
without_interval() { grep -v '^Interval: '; }

echo "== cmake --install into a temporary prefix"
prefix="$work/prefix"
quietly cmake --install "$build" --prefix "$prefix"
for file in include/stplan/stplan.h "$libdir/libstplan.a" "$libdir/libstplan.so" \
    "$libdir/libstplan.so.1" "$libdir/cmake/stplan/stplanConfig.cmake" \
    "$libdir/cmake/stplan/stplanConfigVersion.cmake" share/stplan/Data/moves.txt \
    share/doc/stplan/copyright share/doc/libstplan1/changelog.Debian.gz; do
  [ -f "$prefix/$file" ] || { echo "missing from the install: $file"; exit 1; }
done
for program in "${programs[@]}"; do
  [ -x "$prefix/bin/$program" ] || { echo "missing from the install: bin/$program"; exit 1; }
  page=$(find "$prefix/share/man/man1" -name "$program.1*" -print -quit)
  [ -n "$page" ] || { echo "missing from the install: the manual page of $program"; exit 1; }
  read_manual_page "$page"
done
# No internal header is installed.
[ "$(ls "$prefix/include/stplan")" = "$(printf 'stplan.h\nstplan_version.h')" ]

# Builds the example consumer against the stplan found under $1, linked with the shared library
# (into $work/$2-shared) and with the static one (into $work/$2-static), runs both on the bundled
# data under $1, and checks what each links at run time.
example_against() {
  local prefix=$1 name=$2 kind
  for kind in shared static; do
    local folder="$work/$name-$kind" static=OFF
    [ "$kind" = static ] && static=ON
    quietly cmake -S examples/plan_folder -B "$folder" -DCMAKE_PREFIX_PATH="$prefix" \
      -DPLAN_FOLDER_STATIC=$static -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_STANDARD=20 \
      -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    quietly cmake --build "$folder" -j 4
    local loaded
    loaded=$(ldd "$folder/plan_folder" | awk '$1 == "libstplan.so.1" { print $3 }')
    if [ "$kind" = shared ]; then
      [ "$(realpath "$loaded")" = "$(realpath "$prefix/$libdir/libstplan.so.1")" ] ||
        { echo "the shared example loads '$loaded', not the one under $prefix"; exit 1; }
    else
      [ -z "$loaded" ] || { echo "the static example loads $loaded"; exit 1; }
    fi
    "$folder/plan_folder" "$prefix/share/stplan/Data" >"$folder.out"
    grep -q "^goal state reached: 9 nodes" "$folder.out"
    grep -q "^audit: " "$folder.out"
  done
  # The same lines from both but the one that holds the search time.
  cmp <(grep -v "search .* ms$" "$work/$name-shared.out") \
      <(grep -v "search .* ms$" "$work/$name-static.out")
  cat "$work/$name-shared.out"
}

echo "== the example consumer against the prefix, shared and static"
example_against "$prefix" prefix

# And by pkg-config, for builds without CMake.
if command -v pkg-config >/dev/null; then
  flags=$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs stplan)
  grep -qx "License: Apache-2.0" "$prefix/$libdir/pkgconfig/stplan.pc"
  # shellcheck disable=SC2086
  g++ -Wall -Wextra -Wpedantic -Werror examples/plan_folder/plan_folder.cpp $flags \
    -o "$work/plan_folder_pc"
  LD_LIBRARY_PATH="$prefix/$libdir" "$work/plan_folder_pc" "$prefix/share/stplan/Data" |
    grep -v "search .* ms$" | cmp - <(grep -v "search .* ms$" "$work/prefix-shared.out")
fi

echo "== the shared library's interface"
tests/shared_library_exports.sh nm "$prefix/$libdir/libstplan.so.1"

echo "== the Debian packages"
(cd "$build" && rm -f ./*.deb && quietly cpack -G DEB)
debian_version=$(sed -n '1s/^stplan (\([^)]*\)).*/\1/p' cmake/debian/changelog.in)
[ "${debian_version%-*}" = "$version" ] ||
  { echo "cmake/debian/changelog.in is for $debian_version, the project is $version"; exit 1; }
debs=()
for package in "${packages[@]}"; do
  deb="$build/${package}_${debian_version}_$(dpkg --print-architecture).deb"
  dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Section|Priority|Depends|Recommends|Suggests):'
  debs+=("$deb")
done
# Every package the run made, these three and any other, has no error and no warning, but the
# one that asks a first upload to Debian to close its "intent to package" bug, which a package
# made outside Debian has none of.
made=("$build"/*_"${debian_version}"_*.deb)
if ! lintian_says=$(lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs \
                     "${made[@]}" 2>&1); then
  echo "$lintian_says"
  exit 1
fi
grep -v "running with root privileges" <<<"$lintian_says" || true
quietly dpkg -i "${debs[@]}"
package_installed=1
for package in "${packages[@]}"; do
  for file in copyright changelog.Debian.gz changelog.gz; do
    dpkg -L "$package" | grep -qx "/usr/share/doc/$package/$file" ||
      { echo "$package lacks /usr/share/doc/$package/$file"; exit 1; }
  done
done
# The library's trigger has refreshed the loader's cache.
ldconfig -p | grep -q "libstplan.so.1 .*=> .*/$libdir/libstplan.so.1$" ||
  { echo "libstplan.so.1 is not in the loader's cache"; exit 1; }
tests/shared_library_exports.sh nm "/usr/$libdir/libstplan.so.1"

echo "== the example consumer against the installed packages, shared and static"
example_against /usr installed >/dev/null

[ "$(command -v stplan)" = /usr/bin/stplan ]
stplan --version
stplan --version | grep -q "$version"

# The installed planner on a copy of the installed bundled data, read from ../Data/ as a plain
# run does, against the build tree's planner on the same files.
mkdir -p "$work/installed/run" "$work/built/run"
cp -r /usr/share/stplan/Data "$work/installed/Data"
cp -r /usr/share/stplan/Data "$work/built/Data"
(cd "$work/installed/run" && stplan >../out) || { echo "installed stplan failed"; exit 1; }
(cd "$work/built/run" && "$OLDPWD/$build/stplan" >../out)
diff <(without_interval <"$work/installed/out") <(without_interval <"$work/built/out")
cmp "$work/installed/Data/final_path.txt" "$work/built/Data/final_path.txt"
tail -n 3 "$work/installed/out"
# And given the folder on its command line.
rm "$work/installed/Data/final_path.txt"
stplan "$work/installed/Data" | without_interval | diff - <(without_interval <"$work/built/out")
cmp "$work/installed/Data/final_path.txt" "$work/built/Data/final_path.txt"

for program in "${programs[@]}"; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ]
  read_manual_page "$(man -w "$program")"
done

dpkg -r "${packages[@]}" >/dev/null
package_installed=0
if [ -e /usr/bin/stplan ] || [ -e /usr/share/stplan ] || [ -e "/usr/$libdir/libstplan.a" ] ||
    [ -e "/usr/$libdir/libstplan.so.1" ] || [ -e /usr/include/stplan ] ||
    ldconfig -p | grep -q "libstplan.so.1 "; then
  echo "stplan left behind after dpkg -r"
  exit 1
fi
echo "install step: prefix, example consumers, packages, lintian and manual pages passed"
