#!/usr/bin/env bash
# Speed of demo-capture over the whole show: wall time, frames a second and times real
# time for --hash (the demo offline and the digests, no encoder), --wav, --lossless, MP4
# and --preset web, beside the time ffmpeg alone takes to encode the same raw frames and sound with
# the capture's settings (the floor for each video output).
# usage: bash bench/capture_speed.sh BUILD_DIR [SCALE]
# Needs room for the raw frames in $TMPDIR (about 3 GB at scale 1, N x N times that).
set -euo pipefail
build=$(cd "${1:?usage: bash bench/capture_speed.sh BUILD_DIR [SCALE]}" && pwd)
scale=${2:-1}
work=$(mktemp -d "${TMPDIR:-/tmp}/capture-speed.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$build"

# Seconds of wall time of a command, its output thrown away.
seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }'
}

frames=$(./demo-capture --hash --scale "$scale" | awk '$2 == "frames" { print $3 }')
show=$(awk -v f="$frames" 'BEGIN { printf "%.2f", f / 50 }')
size=$((640 * scale))x$((480 * scale))
echo "demo-capture, the whole show: $frames frames at $size, $show s at 50 frames a second; $(nproc) cores"
printf "%-38s %9s %10s %13s\n" "run" "seconds" "frames/s" "x real time"
row() {
  awk -v n="$1" -v t="$2" -v f="$frames" -v s="$show" \
    'BEGIN { printf "%-38s %9.2f %10.0f %13.1f\n", n, t, f / t, s / t }'
}

row "demo-capture --hash" "$(seconds ./demo-capture --hash --scale "$scale")"
row "demo-capture --wav" "$(seconds ./demo-capture --wav "$work/show.wav")"
row "demo-capture --lossless (FFV1, FLAC)" "$(seconds ./demo-capture --lossless --scale "$scale" "$work/show.mkv")"
row "demo-capture MP4 (H.264, AAC)" "$(seconds ./demo-capture --scale "$scale" "$work/show.mp4")"
# Its own 1920 x 1080 frame whatever the scale.
row "demo-capture --preset web (1080 lines)" "$(seconds ./demo-capture --preset web "$work/web.mp4")"

# The same raw frames and sound, decoded back from the lossless file, which holds them
# exactly; then ffmpeg alone with the settings demo-capture gives it.
ffmpeg -v error -i "$work/show.mkv" -f rawvideo -pix_fmt gray "$work/frames.raw" -f s16le "$work/sound.raw"
raw_in=(-f rawvideo -pixel_format gray -video_size "$size" -framerate 50 -i "$work/frames.raw"
        -f s16le -ar 44100 -ac 1 -i "$work/sound.raw" -map 0:v:0 -map 1:a:0)
row "ffmpeg alone, FFV1 and FLAC" "$(seconds ffmpeg -v error -nostdin -y "${raw_in[@]}" \
  -c:v ffv1 -level 3 -c:a flac -f matroska "$work/floor.mkv")"
row "ffmpeg alone, H.264 and AAC" "$(seconds ffmpeg -v error -nostdin -y "${raw_in[@]}" \
  -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k -movflags +faststart \
  -f mp4 "$work/floor.mp4")"
