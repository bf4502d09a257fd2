#!/usr/bin/env bash
# Installs what building and running the program needs (scripts/install-deps.sh
# build: g++, CMake, ncurses), builds it and runs it on examples/data.txt in a
# fresh scratch folder, without a keyboard: standard input is empty, so every
# question takes its default (threshold 0.0). The results stay in that folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh build

cmake -S . -B build >/dev/null
cmake --build build -j2 --target bibcouple

if [ ! -f examples/data.txt ]; then
  echo "examples/data.txt is not in this checkout yet: the program is built" \
       "(build/bibcouple), but there is no example to run."
  exit 0
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/bibcouple-example-XXXXXX")"
cp examples/data.txt "$scratch/"
echo "Running build/bibcouple in $scratch ..."
status=0
(cd "$scratch" && "$root/build/bibcouple" </dev/null) || status=$?
echo
echo "Exit status: $status"
echo "The results are in $scratch:"
ls -l "$scratch"
exit "$status"
