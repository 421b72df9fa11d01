#!/bin/sh
# Renders the PNG sizes of the program icon from orva.svg (run after editing the SVG; needs
# rsvg-convert from librsvg2-bin). The PNGs are committed so that a build needs no renderer.
set -eu
cd "$(dirname "$0")"
for size in 48 256; do
    rsvg-convert -w "$size" -h "$size" orva.svg -o "orva-$size.png"
done
