#!/usr/bin/env bash
# Runs the desktop-notification test against a real session bus: a private bus
# (dbus-run-session) with a stand-in notification service (python3-dbusmock's template) that
# logs every call it receives.
set -euo pipefail
tests=$1
exec dbus-run-session -- bash -c '
  set -euo pipefail
  log=$(mktemp)
  /usr/bin/python3 -m dbusmock --template notification_daemon -l "$log" >/dev/null 2>&1 &
  mock=$!
  trap "kill $mock 2>/dev/null; rm -f $log" EXIT
  for _ in $(seq 200); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null | grep -q true && break
    sleep 0.05
  done
  VORPIN_NOTIFICATION_LOG=$log "$0" --gtest_filter="DBusNotifierOnSessionBus.*"
' "$tests"
