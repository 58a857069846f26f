#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Python package as a user meets it: installed by `cmake --install` into a temporary prefix
# and tested there with pytest, then installed by the Debian package and imported by the
# system's interpreter, and removed with it.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${INSTALL_BUILD_DIR:-build}
python=$(sed -n 's/^Python_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt")
python=${python:-/usr/bin/python3}
if ! grep -q '^STPLAN_PYTHON_INSTALL_DIR:' "$build/CMakeCache.txt"; then
  echo "the build has no Python package (configure with -DSTPLAN_PYTHON=ON)"
  exit 1
fi

work=$(mktemp -d)
package_installed=0
cleanup() {
  if ((package_installed)); then dpkg -r python3-stplan >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
quietly() {
  "$@" >"$work/log" 2>&1 || { cat "$work/log"; return 1; }
}

echo "== pytest against the package installed into a temporary prefix"
quietly cmake --build "$build" -j "${INSTALL_BUILD_JOBS:-8}"
quietly cmake --install "$build" --prefix "$work/prefix"
site=$(dirname "$(find "$work/prefix" -path '*/stplan/__init__.py' -print -quit)")
site=${site%/stplan}
(cd python/tests &&
  PYTHONPATH="$site" PYTHONDONTWRITEBYTECODE=1 \
  STPLAN_EXPECTED_PACKAGE="$site/stplan" \
  STPLAN_BINARY="$work/prefix/bin/stplan" STPLAN_GEN_BINARY="$work/prefix/bin/stplan-gen" \
  STPLAN_CHECK_BINARY="$work/prefix/bin/stplan-check" STPLAN_DATA="$work/prefix/share/stplan/Data" \
  STPLAN_EXAMPLE="$work/prefix/share/doc/python3-stplan/examples/sweep.py" \
  "$python" -m pytest -q -p no:cacheprovider .)

echo "== import stplan after dpkg -i"
(cd "$build" && rm -f ./*.deb && quietly cpack -G DEB)
debian_version=$(sed -n '1s/^stplan (\([^)]*\)).*/\1/p' cmake/debian/changelog.in)
deb="$build/python3-stplan_${debian_version}_$(dpkg --print-architecture).deb"
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Section|Depends):'
if ! lintian_says=$(lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs \
                     "$deb" 2>&1); then
  echo "$lintian_says"
  exit 1
fi
dpkg-deb --contents "$deb" >"$work/contents"
grep -q "/stplan/__init__.py$" "$work/contents"
quietly dpkg -i "$deb"
package_installed=1
cp -r Data "$work/Data"
# From an empty folder with no PYTHONPATH: the system's interpreter finds the package itself.
(cd "$work" && env -u PYTHONPATH /usr/bin/python3 - "$work/Data" <<'PYTHON'
import sys
import stplan

assert stplan.__file__.startswith("/usr/lib/python3/dist-packages/"), stplan.__file__
found = stplan.plan_folder(sys.argv[1])
assert found.goal_reached and tuple(found.path[0]) == (1, 1, 2, 0), found
planner = stplan.Planner(sys.argv[1])
again = planner.plan(stplan.load_obstacles(sys.argv[1] + "/obstacles.txt"))
assert (again.path == found.path).all()
print(f"import stplan {stplan.__version__} from {stplan.__file__}: {found}")
PYTHON
)
[ "$(env -u PYTHONPATH /usr/bin/python3 -c 'import stplan; print(stplan.__version__)')" = \
  "$("$build/stplan" --version | sed -n '1s/^stplan //p')" ]

dpkg -r python3-stplan >/dev/null
package_installed=0
if (cd "$work" && env -u PYTHONPATH /usr/bin/python3 -c "import stplan" 2>/dev/null); then
  echo "stplan still importable after dpkg -r"
  exit 1
fi
echo "python step: pytest on the installed package, import after dpkg -i, removal passed"
