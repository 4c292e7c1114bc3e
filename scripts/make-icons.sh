#!/usr/bin/env bash
# Renders the application icon (packaging/icons/com.vorpin.dabber.svg) into the PNG sizes a
# desktop icon theme expects and into the macOS icon set. The results are committed, so building
# does not need the renderer; run this after changing the SVG (needs librsvg2-bin and python3).
set -euo pipefail
cd "$(dirname "$0")/.."
svg=packaging/icons/com.vorpin.dabber.svg
out=packaging/icons/png
mkdir -p "$out"
for size in 16 24 32 48 64 128 256 512 1024; do
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$out/$size.png"
done
# An .icns file is a list of (type, length, PNG) entries behind an "icns" header.
python3 - "$out" packaging/macos/vorpin.icns <<'PY'
import struct, sys
src, target = sys.argv[1], sys.argv[2]
entries = [(b"ic11", 32), (b"ic12", 64), (b"ic07", 128), (b"ic13", 256), (b"ic08", 256),
           (b"ic14", 512), (b"ic09", 512), (b"ic10", 1024)]
body = b""
for kind, size in entries:
    png = open(f"{src}/{size}.png", "rb").read()
    body += kind + struct.pack(">I", 8 + len(png)) + png
open(target, "wb").write(b"icns" + struct.pack(">I", 8 + len(body)) + body)
PY
# 1024 only feeds the icon set.
rm "$out/1024.png"
