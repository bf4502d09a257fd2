#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UBSan, in build-fuzz/) and runs each for a bounded time:
#   bash scripts/fuzz.sh [seconds per target, default 60]
# Corpora grow in build-fuzz/corpus/<target>, starting from fuzz/seeds and
# examples/data.txt. An input that crashes, leaks or hangs is written to
# build-fuzz/artifacts/ and the script fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
seconds="${1:-60}"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBIBCOUPLE_FUZZ=ON -DBIBCOUPLE_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j2 --target import_fuzzer coupling_fuzzer table_fuzzer

symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
[ -x "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

mkdir -p build-fuzz/artifacts
status=0
for target in import coupling table; do
  corpus="build-fuzz/corpus/$target"
  mkdir -p "$corpus"
  cp -n fuzz/seeds/"$target"/* "$corpus"/
  [ "$target" = import ] && cp -n examples/data.txt "$corpus"/example-data.txt
  echo "== $target: ${seconds}s =="
  "build-fuzz/fuzz/${target}_fuzzer" "$corpus" \
      -max_total_time="$seconds" -max_len=4096 -timeout=30 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/"$target"- \
      2>&1 | tail -n 40 || status=1
done
exit "$status"
