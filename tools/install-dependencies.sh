#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages that building, testing and packaging stplan need, those missing
# only: nothing is fetched, and no root is asked for, when all are there. Uses sudo when not run
# as root. CI (.ci/run) installs the same list.
#   tools/install-dependencies.sh          install what is missing
#   tools/install-dependencies.sh --ci     also what only CI uses (a Slurm cluster, SUMO)
#   tools/install-dependencies.sh --list   print the list, one package a line
set -euo pipefail

# One package a line, so that additions merge cleanly.
packages=(
  cmake
  g++
  make
  nlohmann-json3-dev
  libpugixml-dev
  libxml2-utils
  libgtest-dev
  libbenchmark-dev
  clang
  libclang-rt-14-dev
  lld
  librsvg2-bin
  python3
  python3-dev
  python3-numpy
  python3-pytest
  python3-matplotlib
  pybind11-dev
  chromium
  help2man
  man-db
  groff-base
  dpkg-dev
  file
  lintian
  pkgconf
)

# What only CI uses: its extra steps start services, and the importer's test of a simulated
# road runs SUMO (it is skipped without it), so a developer's machine goes without.
ci_packages=(
  slurm-wlm
  munge
  sumo
  sumo-tools
)

case "${1:-}" in
  --list) printf '%s\n' "${packages[@]}"; exit 0 ;;
  --ci) packages+=("${ci_packages[@]}") ;;
  -h | --help)
    sed -n '3,8s/^# \{0,1\}//p' "$0"
    exit 0 ;;
  "") ;;
  *) echo "install-dependencies.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "install-dependencies.sh: needs Debian's dpkg and apt-get; install these by hand:" >&2
  printf '  %s\n' "${packages[@]}" >&2
  exit 1
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-dependencies.sh: not root and no sudo; as root, run:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y --no-install-recommends "${missing[@]}"
