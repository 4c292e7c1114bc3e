#!/usr/bin/env bash
# Runs every test: C++ (ctest, with address, leak and undefined-behaviour sanitizers), the page's
# unit tests (Vitest), the end-to-end tests (the real application under Xvfb), the backend's
# conformance suite, the installed package and one short run of every benchmark, then prints
# one summary.
#
# Each step builds only what it needs. The end-to-end tests spend much of their time waiting
# on the real clock (reconnect quiet time, a warming rig), so they run beside the sanitizer
# build and ctest, which yield the processor to them (nice) until they end; the short steps
# follow as soon as the end-to-end tests are done (they need only the application those built),
# while the sanitizer step may still run. The npm packages are installed at the start of the
# end-to-end step: the sanitizer build does not wait for them (its ctest does, for the stand-in).
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
logs=$(mktemp -d)
overall=0
names=("C++ tests" "page tests" "end-to-end tests" "backend tests" "package tests" "benchmark smoke")
steps=(cpp_tests page_tests e2e_tests backend_tests package_tests bench_smoke)
declare -A outcome passed failed

# The whole tree `make build` builds (benchmarks too), so a break there fails the run.
build_app() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORPIN_BUILD_TESTS=OFF >/dev/null &&
    cmake --build build -j "$jobs"
}
# The C++ step yields the processor only while the end-to-end tests run.
cpp_niceness() { if [ -e "$logs/e2e_tests.rc" ]; then echo 0; else echo 10; fi; }
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}
cpp_tests() {
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORPIN_SANITIZE=ON -DVORPIN_BUILD_APP=OFF \
    -DVORPIN_BUILD_BENCH=OFF >/dev/null &&
    nice -n 10 cmake --build build/asan -j "$jobs" &&
    scripts/setup.sh npm && rm -rf build/asan/tests/gtest-results &&
    nice -n "$(cpp_niceness)" ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 300
}
page_tests() { (cd ui && npx vitest run); }
e2e_tests() {
  scripts/setup.sh npm && build_app &&
    (cd tests/e2e && xvfb-run -a -s "-screen 0 1600x1200x24" node --test --test-concurrency=1 --test-timeout=180000 .)
}

backend_tests() { (cd backend && node test/run.js); }
# The published build and its Debian package, as a person installs it.
package_tests() {
  scripts/package.sh >/dev/null &&
    (cd tests/packaging && xvfb-run -a -s "-screen 0 1280x1024x24" node --test .)
}

# Each benchmark once in its short form (after e2e_tests built the application and the
# benchmarks): no figure is judged, but every one must reach its end.
bench_smoke() { xvfb-run -a -s "-screen 0 1280x1024x24" node --test --test-concurrency=1 bench/smoke.test.mjs; }

# The C++ count from ctest's closing line, with each test suite's entry (one process for the
# suite) counted as its tests from the results the process wrote; a suite that left no results
# (its process died) counts all its tests failed. Prints "passed failed".
cpp_count() {
  local line=$1 dir=build/asan/tests entries failed suites=0 suites_failed=0 p=0 f=0 file tests t fl
  failed=$(sed -E 's/.*passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  entries=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  while read -r file tests; do
    suites=$((suites + 1))
    read -r t fl < <(sed -nE 's/^<testsuites tests="([0-9]+)" failures="([0-9]+)".*/\1 \2/p' \
      "$dir/gtest-results/$file.xml" 2>/dev/null) || { t=$tests fl=$tests; }
    p=$((p + t - fl))
    f=$((f + fl))
    [ "$fl" -eq 0 ] || suites_failed=$((suites_failed + 1))
  done <"$dir/gtest-suites.txt"
  # The other entries (scripts, the stand-in client, the fuzz corpora) count one each; a suite
  # whose results passed but whose process failed (a leak at exit) is one of the failed entries.
  local others_failed=$((failed > suites_failed ? failed - suites_failed : 0))
  echo "$((p + entries - suites - others_failed)) $((f + others_failed))"
}

# Counts from each runner's own closing lines.
count() {
  local name=$1 log=$2 p=0 f=0 line
  case "$name" in
  "C++ tests")
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
    [ -z "$line" ] || read -r p f < <(cpp_count "$line") ;;
  "page tests")
    line=$(sed -E 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^\s+Tests\s' | tail -1)
    p=$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+' || echo 0)
    f=$(grep -oE '[0-9]+ failed' <<<"$line" | grep -oE '[0-9]+' || echo 0) ;;
  "end-to-end tests" | "backend tests" | "package tests" | "benchmark smoke")
    # The backend suite runs in two groups (the clock tests alone): add every group's lines.
    p=$(awk '/^# pass [0-9]+/ { n += $3 } END { print n + 0 }' "$log")
    f=$(awk '/^# fail [0-9]+/ { n += $3 } END { print n + 0 }' "$log") ;;
  esac
  passed[$name]=${p:-0}
  failed[$name]=${f:-0}
}

run_step() { # step: its output goes to its log, its exit status to a file beside it
  local step=$1 start=$SECONDS
  $step >"$logs/$step.log" 2>&1
  echo $? >"$logs/$step.rc"
  echo "($((SECONDS - start)) s)" >>"$logs/$step.log"
}

# Runs the steps given at the same time, then prints their output in the usual order.
run_together() {
  local pids=() step
  for step in "$@"; do
    run_step "$step" &
    pids+=($!)
  done
  wait "${pids[@]}"
}

run_step cpp_tests &
cpp_step=$!
run_step e2e_tests
# The rest shares the processor evenly: ctest starts without yielding, and the build still
# running is given its priority back (that needs root; elsewhere the build goes on yielding).
renice -n 0 -p $(descendants "$cpp_step") >/dev/null 2>&1
run_together page_tests backend_tests package_tests bench_smoke
wait "$cpp_step"
for i in "${!steps[@]}"; do
  step=${steps[$i]}
  name=${names[$i]}
  echo "=== $name"
  cat "$logs/$step.log"
  if [ "$(cat "$logs/$step.rc")" -eq 0 ]; then outcome[$name]=passed; else outcome[$name]=FAILED; overall=1; fi
  count "$name" "$logs/$step.log"
done

echo "=== summary"
total_p=0
total_f=0
for name in "${names[@]}"; do
  printf '%-18s %-7s %s passed, %s failed\n' "$name" "${outcome[$name]}" "${passed[$name]}" "${failed[$name]}"
  total_p=$((total_p + passed[$name]))
  total_f=$((total_f + failed[$name]))
done
[ "$overall" -eq 0 ] || [ "$total_f" -gt 0 ] || total_f=1 # a step that failed without counting still fails
echo "total: $total_p passed, $total_f failed"
rm -rf "$logs"
exit $overall
