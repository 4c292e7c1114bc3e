#!/usr/bin/env bash
# Starts the application; simulated rigs where the machine has no Bluetooth adapter, and a
# virtual display where there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
args=("$@")
# Social needs the backend: the local stand-in runs in the background unless a hosted project
# is configured (docs/backend.md).
scripts/backend.sh start || echo "run: the local backend didn't start; Social stays unavailable"
if ! ls /sys/class/bluetooth/hci* >/dev/null 2>&1; then
  echo "run: no Bluetooth adapter found, using simulated rigs (--simulate)"
  args+=(--simulate)
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display, starting under a virtual display (Xvfb)"
  exec xvfb-run -a -s "-screen 0 1280x1024x24" build/vorpin-controller "${args[@]}"
fi
exec build/vorpin-controller "${args[@]}"
