#!/bin/sh
# Renders the PNG sizes of the icon (run it after changing a drawing and
# commit the PNGs: the build itself needs no renderer). The 16 and 22 pixel
# sizes are drawn pixel by pixel in korvana-16.xpm and korvana-22.xpm, since
# the scaled drawing blurs there (needs ImageMagick's convert); the others
# come from korvana.svg (needs rsvg-convert, Debian package librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for size in 16 22; do
  convert "korvana-$size.xpm" -strip "PNG32:korvana-$size.png"
done
for size in 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" korvana.svg -o "korvana-$size.png"
done
