#!/bin/sh
# Renders the drawn SVG icons into the PNG files of the editor's toolbar and cursors.
# Needs rsvg-convert (Debian: librsvg2-bin). Run it after changing an SVG and commit both.
set -e
cd "$(dirname "$0")"
for svg in *.svg; do
  name="${svg%.svg}"
  rsvg-convert -w 16 -h 16 "$svg" -o "$name.png"
  rsvg-convert -w 32 -h 32 "$svg" -o "$name@2x.png"
done
