#!/usr/bin/env bash
# Starts a private D-Bus bus with the BlueZ double on it (simulated rigs behind BlueZ's D-Bus
# API), prints DBUS_SYSTEM_BUS_ADDRESS=<address> on its first line, and runs until SIGTERM or
# Ctrl-C, which stop both. Arguments go to the double (--rig, see docs/testing.md). Then:
#   BLUETOOTH_FORCE_DBUS_LE_VERSION=5.66 DBUS_SYSTEM_BUS_ADDRESS=<address> build/vorpin-controller
set -euo pipefail
cd "$(dirname "$0")/.."
double=${BLUEZ_DOUBLE:-build/vorpin-bluez-double}
[ -x "$double" ] || { echo "bluez-double: $double is not built (make build)" >&2; exit 1; }
dir=$(mktemp -d)
bus_pid=""
double_pid=""
stop() {
  local pid
  for pid in $double_pid $bus_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 0' TERM INT

# Each child tells on its standard output when it is ready; reading that line is the wait.
exec {bus_out}< <(exec dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus" \
  --print-address=1 2>/dev/null)
bus_pid=$!
read -r -t 10 address <&"$bus_out" || { echo "bluez-double: the bus did not start" >&2; exit 1; }
exec {double_out}< <(DBUS_SYSTEM_BUS_ADDRESS=$address exec "$double" "$@")
double_pid=$!
read -r -t 10 ready <&"$double_out" || { echo "bluez-double: the double did not start" >&2; exit 1; }
[ "$ready" = "bluez-double: ready" ] || { echo "bluez-double: $ready" >&2; exit 1; }
echo "DBUS_SYSTEM_BUS_ADDRESS=$address"
wait "$double_pid"
