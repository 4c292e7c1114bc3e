#!/bin/sh
# Runs a command on a private session bus with an unlocked keyring of its own (Secret Service),
# so that the application's credential store works as on a desktop and nothing of the user's is
# touched. A TERM or INT is passed on to the command; the bus and the keyring end with it.
# Usage: with-keyring.sh <command> [args...]
set -u
home=$(mktemp -d)
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || exit 1
DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | sed -n 1p)
bus_pid=$(echo "$bus" | sed -n 2p)
export DBUS_SESSION_BUS_ADDRESS
export XDG_DATA_HOME="$home"
printf "e2e" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring=$!
# The keyring answers once it has taken its name on the bus.
gdbus wait --session --timeout 10 org.freedesktop.secrets
"$@" &
app=$!
trap 'kill -TERM "$app" 2>/dev/null' TERM INT
wait "$app"
status=$?
wait "$app" 2>/dev/null && status=$?
kill "$keyring" "$bus_pid" 2>/dev/null
rm -rf "$home"
exit "$status"
