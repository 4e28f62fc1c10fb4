#!/usr/bin/env bash
# Renders the icon files from icon.svg. The outputs are committed; run this
# again only after changing the drawing (needs ImageMagick and python3).
set -euo pipefail
cd "$(dirname "$0")"
render() { convert -background none -density 384 icon.svg -resize "$1x$1" "PNG32:$2"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for s in 16 24 32 48 64 256 512; do render "$s" "$tmp/$s.png"; done
cp "$tmp/32.png" 32x32.png
render 128 128x128.png
cp "$tmp/256.png" 128x128@2x.png
# The other sizes of the desktop's icon theme (hicolor), installed with the app.
for s in 16 24 48 64 512; do cp "$tmp/$s.png" "${s}x${s}.png"; done
convert "$tmp/16.png" "$tmp/24.png" "$tmp/32.png" "$tmp/48.png" "$tmp/64.png" "$tmp/256.png" icon.ico
python3 - "$tmp" <<'PY'
import struct, sys
tmp = sys.argv[1]
# icns: a header, then one PNG-carrying entry per size.
entries = [(b'ic07', '128x128.png'), (b'ic08', f'{tmp}/256.png'), (b'ic09', f'{tmp}/512.png')]
body = b''
for kind, path in entries:
    data = open(path, 'rb').read()
    body += kind + struct.pack('>I', len(data) + 8) + data
open('icon.icns', 'wb').write(b'icns' + struct.pack('>I', len(body) + 8) + body)
PY
