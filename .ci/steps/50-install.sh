#!/usr/bin/env bash
# Installation as a user meets it: installs the release build into a temporary prefix, builds
# and runs the example consumer of the library against it, makes the Debian package, installs
# it on this machine, runs the installed planner on a copy of the installed bundled data, reads
# every manual page, and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${INSTALL_BUILD_DIR:-build}
programs=(stplan stplan-gen stplan-check stplan-plot)

work=$(mktemp -d)
package_installed=0
cleanup() {
  if ((package_installed)); then dpkg -r stplan >/dev/null || true; fi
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
for file in include/stplan/stplan.h lib/libstplan.a lib/cmake/stplan/stplanConfig.cmake \
    lib/cmake/stplan/stplanConfigVersion.cmake share/stplan/Data/moves.txt; do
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

echo "== the example consumer against the prefix"
quietly cmake -S examples/plan_folder -B "$work/example" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_STANDARD=17 -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
quietly cmake --build "$work/example" -j 4
"$work/example/plan_folder" "$prefix/share/stplan/Data" | tee "$work/example.out"
grep -q "^goal state reached: 9 nodes" "$work/example.out"
grep -q "^audit: " "$work/example.out"

# And by pkg-config, for builds without CMake.
if command -v pkg-config >/dev/null; then
  flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs stplan)
  # shellcheck disable=SC2086
  g++ -Wall -Wextra -Wpedantic -Werror examples/plan_folder/plan_folder.cpp $flags \
    -o "$work/plan_folder_pc"
  # The same lines but the one that holds the search time.
  "$work/plan_folder_pc" "$prefix/share/stplan/Data" | grep -v "search .* ms$" |
    cmp - <(grep -v "search .* ms$" "$work/example.out")
fi

echo "== the Debian package"
(cd "$build" && quietly cpack -G DEB)
deb="$build/stplan_${version}_$(dpkg --print-architecture).deb"
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Depends|Recommends|Suggests):'
quietly dpkg -i "$deb"
package_installed=1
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

dpkg -r stplan >/dev/null
package_installed=0
if [ -e /usr/bin/stplan ] || [ -e /usr/share/stplan ] || [ -e /usr/lib/libstplan.a ]; then
  echo "stplan left behind after dpkg -r"
  exit 1
fi
echo "install step: prefix, example consumer, package and manual pages passed"
