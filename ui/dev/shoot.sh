#!/usr/bin/env bash
# Dev only: screenshots of the page with the fake host, for each scene in both window shapes.
#   [SIZES="460,900 900,560"] dev/shoot.sh OUTDIR [scene...]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?output folder}; shift
scenes=("${@:-connect connecting error loading syncing control celsius heating custom hold sheet}")
build=$(mktemp -d)
npx vite build -c dev/vite.config.ts --outDir "$build" --logLevel warn
python3 -m http.server 8931 --bind 127.0.0.1 --directory "$build" >/dev/null 2>&1 &
server=$!
trap 'kill $server; rm -rf "$build"' EXIT
sleep 0.5
mkdir -p "$out"
for scene in ${scenes[@]}; do
  for size in ${SIZES:-460,900 900,560}; do
    chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --force-prefers-reduced-motion --virtual-time-budget=3000 \
      --window-size=$size --screenshot="$out/$scene-${size/,/x}.png" \
      "http://127.0.0.1:8931/index.html?scene=$scene" >/dev/null 2>&1
  done
done
ls "$out"
