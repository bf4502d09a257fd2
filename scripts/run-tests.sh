#!/usr/bin/env bash
# Installs what the tests need (scripts/install-deps.sh test), then builds
# and runs every test: once in a normal build (build/), once with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/).
#
# Every part runs even when an earlier one fails. The last line sums up
# both suites: "N passed, N failed, N skipped"; a part that could not run
# its tests at all (the installation, a build) counts as one failure. Before
# it, each reason for skipping is printed once with the number of tests it
# skipped. The exit status is 1 when anything failed.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

passed=0 failed=0 skipped=0
problems=() # the parts that failed as a whole
suites=()   # "title: N passed, N failed, N skipped" per suite
reasons=""  # one line per skipped test: why

if ! bash scripts/install-deps.sh test; then
  problems+=("installing the test packages failed")
  failed=$((failed + 1))
fi

# Reads ctest's JUnit report: prints "passed failed skipped" on the first
# line, then the reason of each skipped test (the line after gtest's
# "Skipped"), one per line.
read_report() {
  awk '
    function unescape(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
      gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
      return s
    }
    /<testcase / {
      status = $0; sub(/.*status="/, "", status); sub(/".*/, "", status)
      skip = 0; reason = ""
      if (status == "run") passed++
    }
    /<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/ { skip = 1 }
    skip && reason == "" && previous ~ /: Skipped$/ { reason = unescape($0) }
    /<\/testcase>/ {
      if (status == "disabled" || skip) {
        skipped++
        reasons[++n] = reason == "" ? "(no reason given)" : reason
      } else if (status != "run") {
        failed++
      }
    }
    { previous = $0 }
    END {
      print passed + 0, failed + 0, skipped + 0
      for (i = 1; i <= n; i++) print reasons[i]
    }' "$1"
}

run_suite() {
  local title=$1 dir=$2
  shift 2
  echo "== $title =="
  if ! cmake -S . -B "$dir" -DBIBCOUPLE_BUILD_TESTS=ON "$@" >/dev/null ||
     ! cmake --build "$dir" -j2; then
    problems+=("$title: the build in $dir/ failed, so its tests did not run")
    failed=$((failed + 1))
    return
  fi
  local report="$root/$dir/ctest-report.xml"
  rm -f "$report"
  (cd "$dir" && ctest --output-on-failure -j2 --output-junit "$report")
  if [ ! -s "$report" ]; then
    problems+=("$title: ctest wrote no report")
    failed=$((failed + 1))
    return
  fi
  local p f s
  read -r p f s < <(read_report "$report")
  if [ $((p + f + s)) -eq 0 ]; then
    problems+=("$title: no tests found in $dir/ (is libgtest-dev installed?)")
    failed=$((failed + 1))
    return
  fi
  passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
  suites+=("$title: $p passed, $f failed, $s skipped")
  reasons+="$(read_report "$report" | tail -n +2)"$'\n'
}

run_suite "Tests" build
run_suite "Tests with AddressSanitizer and UndefinedBehaviorSanitizer" build-sanitize \
  -DBIBCOUPLE_SANITIZE=ON

echo
echo "== Summary =="
for line in "${suites[@]}" "${problems[@]}"; do echo "$line"; done
if [ "$skipped" -gt 0 ]; then
  echo "Skipped, by reason (tests of both suites):"
  printf '%s' "$reasons" | sed '/^$/d' | sort | uniq -c | sort -rn
fi
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
