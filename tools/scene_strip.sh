#!/usr/bin/env bash
# Makes the README's strip of the show: one still per scene, made by demo-capture from
# the built demo, tiled five by two at half size.
# Usage: tools/scene_strip.sh [BUILD_DIR] [OUT.png]   (default: build docs/scenes.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=$(realpath -m "${2:-$root/docs/scenes.png}")
# The swinging blur, the punch, the fire, the mosaic, plasma and stripes, a letter of
# balls, the blessing, the gears, the hammer in the fire, the final picture.
positions=(100 350 560 750 1100 1208 1450 1700 2004 2450)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for i in "${!positions[@]}"; do
  (cd "$build" && ./demo-capture --still "${positions[$i]}" "$tmp/$(printf %02d "$i").png")
done
ffmpeg -loglevel error -y -i "$tmp/%02d.png" -vf "scale=320:240:flags=area,tile=5x2" -frames:v 1 "$out"
echo "scene_strip: $out"
