#!/usr/bin/env bash
# Builds and runs every test: once in a normal build (build/), once with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh

run_suite() {
  local dir="$1"; shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j2
  (cd "$dir" && ctest --output-on-failure -j2)
}

echo "== Tests =="
run_suite build
echo "== Tests with AddressSanitizer and UndefinedBehaviorSanitizer =="
run_suite build-sanitize -DBIBCOUPLE_SANITIZE=ON
