#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those
# that are missing. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(cmake make g++ libgtest-dev libncurses-dev libsqlite3-dev tmux python3-dbfread)
# The fuzz targets (scripts/fuzz.sh): clang with its libFuzzer runtime, and
# llvm-14 for the symbolizer of the sanitizers' reports.
packages+=(clang libclang-rt-dev llvm-14)
# The format check in CI (scripts/check-format.sh).
packages+=(clang-format)
# Other programs that read the results, for the reader tests (tests/readers/).
packages+=(pgdbf shapelib postgresql)
# The network bridge in tools/ keeps its own list.
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -f "$root/tools/debian-packages.txt" ]; then
  while read -r p _; do
    case "$p" in ''|'#'*) ;; *) packages+=("$p") ;; esac
  done < "$root/tools/debian-packages.txt"
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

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
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
