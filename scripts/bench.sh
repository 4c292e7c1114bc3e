#!/usr/bin/env bash
# Runs the C++ benchmarks and the benchmarks of the real application. A benchmark that misses
# its target or breaks does not stop the others: every figure is printed, and the run ends by
# naming what failed (and exits non-zero).
set -uo pipefail
cd "$(dirname "$0")/.."
failed=()

bench() { # title, command...
  local title=$1
  shift
  echo "=== $title"
  "$@" || failed+=("$title")
}
on_display() { xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; }

for b in build/bench_*; do
  [ -x "$b" ] || continue
  case "$b" in *webengine_floor) continue ;; esac
  bench "$b" "$b" --benchmark_min_time=0.2
done
bench "start-up" on_display node bench/startup.mjs
bench "connect to status, report to screen, click to frame: simulated adapter" on_display node bench/screen.mjs
bench "the same through QtBluetooth and the BlueZ double" on_display node bench/screen.mjs --bluez
bench "local control API: round trip, reads against nginx, soak" on_display node bench/local-api.mjs
bench "curve editor: pointer move to redrawn path, frame gaps, idle CPU" on_display node bench/curve-drag.mjs
bench "Social: opening to the Account tab, idle memory with Social off and on" on_display node bench/social.mjs
bench "Friends and the Leaderboard against the seeded stand-in (node backend/bench/scale.js seed first)" \
  on_display node bench/friends.mjs
bench "seasonal decorations: CPU with each season and with none" on_display node bench/seasonal.mjs
bench "cloud remote: command to frame with the subscription and with the poll, idle CPU" on_display node bench/remote.mjs

if [ ${#failed[@]} -gt 0 ]; then
  echo "=== missed a target or broke:"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
echo "=== every benchmark ran to its end"
