#!/bin/sh
# Renders the drawn SVG icons into the PNG files that the program and the installation use.
# Needs rsvg-convert (Debian: librsvg2-bin). Run it after changing an SVG and commit both.
set -e
cd "$(dirname "$0")"
for name in refresh edit stretch settings continue pause next close takeback; do
  rsvg-convert -w 26 -h 26 "$name.svg" -o "$name.png"
  rsvg-convert -w 52 -h 52 "$name.svg" -o "$name@2x.png"
done
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" zorvan.svg -o "zorvan-$size.png"
done
