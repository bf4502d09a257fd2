#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UBSan, in build-fuzz/) and runs each:
#   bash scripts/fuzz.sh [SECONDS]  explores for SECONDS per target (default 60)
#   bash scripts/fuzz.sh --ci       the fixed run CI makes: random seed 1 and a
#                                   fixed number of inputs per target, so the
#                                   same commit meets the same inputs on every
#                                   run and a failure repeats with this command
# Corpora grow in build-fuzz/corpus/<target>, starting from fuzz/seeds and
# examples/data.txt; fuzz/dict holds the tokens of their inputs. An input
# that crashes, leaks, hangs or breaks a rule a target checks is written to
# build-fuzz/artifacts/ and the script fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
if [ "${1:-}" = --ci ]; then
  seconds=
else
  seconds="${1:-60}"
fi

# target, its seeds, its dictionary, the largest input it is given, the
# inputs of the fixed run (about half a minute each on an idle machine)
targets=(
  "import import wos 4096 3000"
  "export import wos 8192 2000"
  "merge merge wos 16384 30000"
  "coupling coupling coupling 16384 3000"
  "table table - 4096 60000"
  "cli cli cli 1024 300000"
)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBIBCOUPLE_FUZZ=ON -DBIBCOUPLE_BUILD_TESTS=OFF >/dev/null
names=()
for t in "${targets[@]}"; do names+=("${t%% *}_fuzzer"); done
cmake --build build-fuzz -j2 --target "${names[@]}"

symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
[ -x "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

mkdir -p build-fuzz/artifacts
status=0
for t in "${targets[@]}"; do
  read -r target seeds dict max_len runs <<<"$t"
  corpus="build-fuzz/corpus/$target"
  limit=(-max_total_time="$seconds")
  if [ -z "$seconds" ]; then
    # The fixed run starts from the seeds alone, not from what earlier runs found.
    corpus="build-fuzz/corpus-ci/$target"
    rm -rf "$corpus"
    limit=(-seed=1 -runs="$runs")
  fi
  mkdir -p "$corpus"
  cp -n fuzz/seeds/"$seeds"/* "$corpus"/
  [ "$seeds" = import ] && cp -n examples/data.txt "$corpus"/example-data.txt
  dict_flag=()
  [ "$dict" != - ] && dict_flag=(-dict=fuzz/dict/"$dict".dict)
  echo "== $target: ${seconds:+${seconds}s}${seconds:-$runs inputs} =="
  "build-fuzz/fuzz/${target}_fuzzer" "$corpus" "${dict_flag[@]}" "${limit[@]}" \
      -max_len="$max_len" -timeout=30 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/"$target"- \
      2>&1 | tail -n 40 || status=1
done
exit "$status"
