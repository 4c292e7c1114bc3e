#!/usr/bin/env bash
# Runs the C++ benchmarks and the benchmarks of the real application.
set -euo pipefail
cd "$(dirname "$0")/.."
for b in build/bench_*; do
  [ -x "$b" ] || continue
  case "$b" in *webengine_floor) continue ;; esac
  echo "=== $b"
  "$b" --benchmark_min_time=0.2
done
echo "=== start-up"
xvfb-run -a -s "-screen 0 1280x1024x24" node bench/startup.mjs
echo "=== connect to status, report to screen, click to frame: simulated adapter"
xvfb-run -a -s "-screen 0 1280x1024x24" node bench/screen.mjs
echo "=== the same through QtBluetooth and the BlueZ double"
xvfb-run -a -s "-screen 0 1280x1024x24" node bench/screen.mjs --bluez
echo "=== local control API: round trip, reads against nginx, soak"
xvfb-run -a -s "-screen 0 1280x1024x24" node bench/local-api.mjs
echo "=== curve editor: pointer move to redrawn path, frame gaps, idle CPU"
xvfb-run -a -s "-screen 0 1280x1024x24" node bench/curve-drag.mjs
echo "=== Social: opening to the Account tab, idle memory with Social off and on"
xvfb-run -a -s "-screen 0 1280x1024x24" node bench/social.mjs
echo "=== Friends and the Leaderboard against the seeded stand-in (node backend/bench/scale.js seed first)"
xvfb-run -a -s "-screen 0 1280x1024x24" node bench/friends.mjs
echo "=== seasonal decorations: CPU with each season and with none"
xvfb-run -a -s "-screen 0 1280x1024x24" node bench/seasonal.mjs
echo "=== cloud remote: command to frame with the subscription and with the poll, idle CPU"
xvfb-run -a -s "-screen 0 1280x1024x24" node bench/remote.mjs
