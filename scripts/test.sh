#!/usr/bin/env bash
# Runs every test: C++ (ctest, with address and undefined-behaviour sanitizers), the page's
# unit tests (Vitest) and the end-to-end tests (the real application under Xvfb).
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
declare -A outcome
overall=0

step() {
  local name=$1
  shift
  echo "=== $name"
  if "$@"; then outcome[$name]=passed; else outcome[$name]=FAILED; overall=1; fi
}

cpp_tests() {
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORPIN_SANITIZE=ON -DVORPIN_BUILD_APP=OFF \
    -DVORPIN_BUILD_BENCH=OFF >/dev/null &&
    cmake --build build/asan -j "$jobs" &&
    ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 300
}
page_tests() { (cd ui && npx vitest run); }
e2e_tests() {
  (cd tests/e2e && xvfb-run -a -s "-screen 0 1600x1200x24" node --test --test-concurrency=1 --test-timeout=180000 .)
}

step "C++ tests" cpp_tests
step "page tests" page_tests
step "end-to-end tests" e2e_tests

echo "=== summary"
for name in "C++ tests" "page tests" "end-to-end tests"; do
  printf '%-18s %s\n' "$name" "${outcome[$name]}"
done
exit $overall
