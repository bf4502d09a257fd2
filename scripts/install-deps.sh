#!/usr/bin/env bash
# Installs the Debian packages of one set, only those that are missing, then
# the npm packages of the map page (map/page/package-lock.json, by npm ci)
# unless map/page/node_modules already holds them. Needs root (or sudo) only
# when a Debian package is missing.
#
#   bash scripts/install-deps.sh build   building and running the program
#   bash scripts/install-deps.sh test    the build set, and what the tests
#                                        and the readers they check need
#   bash scripts/install-deps.sh ci      the test set, and the fuzzing and
#                                        format tools of .ci/run
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
set_name="${1:-test}"

# Building and running: the compiler, CMake, ncurses (the terminal front end),
# SQLite (the export of the results as one database) and igraph (the map's
# Leiden clustering); Node.js and npm bundle the map page, Debian's unless the
# machine has them already.
build=(cmake make g++ libncurses-dev libsqlite3-dev libigraph-dev)
command -v node >/dev/null 2>&1 || build+=(nodejs)
command -v npm >/dev/null 2>&1 || build+=(npm)

# The tests: GoogleTest; tmux, to run the program in a real terminal;
# Python 3 for bench/gen-wos, which writes exports for the tests; the map's
# files and coupling.net are read by Python's json, networkx and
# python-igraph; strace shows that merge syncs its output before renaming it.
tests=(libgtest-dev tmux python3 python3-networkx python3-igraph strace)
# mold links the test programs, each of which holds the whole program, several
# times faster than the default linker (CMake falls back to lld, then to the
# default, when it is absent).
tests+=(mold)
# Chromium draws the map page headless in its tests.
tests+=(chromium)
# Other programs that read the results, checked by the reader tests
# (tests/readers/): dbfread, pgdbf into a PostgreSQL server of the tests'
# own, shapelib's dbfdump.
tests+=(python3-dbfread pgdbf postgresql shapelib)

# CI only: the fuzz targets (scripts/fuzz.sh) need clang with its libFuzzer
# runtime and llvm-14 for the symbolizer of the sanitizers' reports; the
# format check (scripts/check-format.sh) needs clang-format.
ci=(clang libclang-rt-dev llvm-14 clang-format)

case "$set_name" in
  build) packages=("${build[@]}") ;;
  test) packages=("${build[@]}" "${tests[@]}") ;;
  ci) packages=("${build[@]}" "${tests[@]}" "${ci[@]}") ;;
  *)
    echo "usage: $0 build|test|ci" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo="sudo"
    else
      echo "Missing packages (${missing[*]}) and no root rights to install them." >&2
      exit 1
    fi
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The map page's npm packages (sigma.js, graphology, esbuild; playwright-core
# drives Chromium in its tests), exactly as the lockfile names them; no
# package runs an install script.
if ! node "$root/map/page/deps.mjs" 2>/dev/null; then
  echo "Installing the map page's npm packages (map/page/package-lock.json)"
  (cd "$root/map/page" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi
