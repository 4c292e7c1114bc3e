#!/usr/bin/env bash
# The local backend stand-in (backend/local): a private PostgreSQL cluster behind the Auth,
# REST, Realtime and Functions routes of a hosted Supabase project, on http://127.0.0.1:54321.
#   scripts/backend.sh run    in the foreground (make backend)
#   scripts/backend.sh start  in the background, once (make run); returns when it serves
#   scripts/backend.sh stop   stops a background stand-in (make backend-stop)
# Data, keys and the settings file the application reads live in backend/.data/dev.
set -euo pipefail
cd "$(dirname "$0")/.."
data=${VORPIN_BACKEND_DATA:-backend/.data/dev}
pidfile="$data/stand-in.pid"
log="$data/stand-in.log"

running() { [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }

case "${1:-run}" in
run)
  exec node backend/local/main.js --data "$data"
  ;;
start)
  if running; then
    echo "backend: already running (pid $(cat "$pidfile"))"
    exit 0
  fi
  mkdir -p "$data"
  nohup node backend/local/main.js --data "$data" >"$log" 2>&1 &
  echo $! >"$pidfile"
  for _ in $(seq 1 120); do
    if grep -q '^ready ' "$log" 2>/dev/null; then
      echo "backend: $(grep '^ready ' "$log" | cut -d' ' -f2) (settings in $data/settings.json)"
      exit 0
    fi
    running || break
    sleep 0.5
  done
  echo "backend: the stand-in did not start; see $log" >&2
  exit 1
  ;;
stop)
  if running; then
    pid=$(cat "$pidfile")
    kill "$pid"
    while kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
    echo "backend: stopped"
  fi
  rm -f "$pidfile"
  ;;
*)
  echo "usage: $0 run|start|stop" >&2
  exit 2
  ;;
esac
