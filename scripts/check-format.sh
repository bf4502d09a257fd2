#!/usr/bin/env bash
# Checks that every C++ file in the tree is formatted as .clang-format says:
#   bash scripts/check-format.sh        (lists the files that differ, exit 1)
#   bash scripts/check-format.sh --fix  (formats them in place)
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cc' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
clang-format --dry-run --Werror "${files[@]}"
echo "clang-format: ${#files[@]} files formatted as .clang-format says"
