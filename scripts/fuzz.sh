#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang (build/fuzz) and runs each for
# FUZZ_SECONDS (default 60). New inputs that reach new code go to a work corpus outside the
# tree (FUZZ_WORK, default ~/.cache/vorpin-fuzz/<harness>); the seeds in tests/fuzz/corpus stay
# as committed. A crash leaves its input in FUZZ_WORK/crashes and fails the run.
#   scripts/fuzz.sh [harness...]   # default: every harness
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
work=${FUZZ_WORK:-${XDG_CACHE_HOME:-$HOME/.cache}/vorpin-fuzz}
jobs=$(nproc)

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORPIN_FUZZ=ON \
  -DVORPIN_BUILD_APP=OFF -DVORPIN_BUILD_TESTS=OFF -DVORPIN_BUILD_BENCH=OFF >/dev/null

harnesses=("$@")
if ((${#harnesses[@]} == 0)); then
  for source in tests/fuzz/harnesses/*.cpp; do harnesses+=("$(basename "$source" .cpp)"); done
fi
cmake --build build/fuzz -j "$jobs" --target "${harnesses[@]/#/fuzz_}"

status=0
for name in "${harnesses[@]}"; do
  binary=build/fuzz/tests/fuzz/fuzz_$name
  corpus=$work/$name
  crashes=$work/crashes/$name/
  log=$work/$name.log
  mkdir -p "$corpus" "$crashes"
  options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$crashes")
  [ -f "tests/fuzz/dict/$name.dict" ] && options+=(-dict="tests/fuzz/dict/$name.dict")
  echo "=== $name: ${seconds} s, work corpus $corpus"
  # libFuzzer adds what it finds to the first folder: the work corpus, not the tree.
  ok=0
  nice "$binary" "${options[@]}" "$corpus" "tests/fuzz/corpus/$name" >"$log" 2>&1 || ok=$?
  grep -E '^(#[0-9]+\s+DONE|stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)|SUMMARY|fuzz: )' "$log" || true
  if [ $ok -eq 0 ]; then
    # Keeps the work corpus minimal over repeated runs: only inputs that add coverage stay.
    rm -rf "$corpus.merged" && mkdir "$corpus.merged"
    nice "$binary" -merge=1 "$corpus.merged" "$corpus" >"$log.merge" 2>&1 && rm -rf "$corpus" && mv "$corpus.merged" "$corpus"
  else
    status=1
    echo "=== $name: FAILED (input in $crashes, log $log)"
  fi
  echo "corpus: $(find "$corpus" -type f | wc -l) files"
done
exit $status
