#!/bin/sh
# Renders the PNG sizes of the icon from korvana.svg (needs rsvg-convert,
# Debian package librsvg2-bin). Run it after changing the drawing and commit
# the PNGs: the build itself needs no SVG renderer.
set -eu
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" korvana.svg -o "korvana-$size.png"
done
