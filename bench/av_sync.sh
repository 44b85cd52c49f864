#!/usr/bin/env bash
# The picture's lead over its sound as a listener hears it: the demo played through a
# PulseAudio server of its own with a null sink, whose monitor is recorded and found in
# the show's soundtrack, and each presented picture found among the show's frames
# (tests/av/). Prints the share of the presented pictures that are frames of the show, and
# the median lead and its spread (5th to 95th percentile) over the whole show, or over its
# first SECONDS, by quarter and by 4 s; positive when the picture comes first; and how
# long each of the demo's threads waited for a processor after it woke (the scheduler's
# count), which on a busy machine tells how late its passes and its callbacks ran.
# Usage: [AV_SERVER=pulseaudio|pipewire] bench/av_sync.sh [BUILD_DIR] [SECONDS] [--audio-delay MS]
# Needs the tests' build (av_sync, libflip_spy.so) and pulseaudio, pulseaudio-utils; with
# AV_SERVER=pipewire, PipeWire's PulseAudio server instead (pipewire, wireplumber,
# pipewire-pulse, pulseaudio-utils).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
seconds=${2:-all}
shift $(($# < 2 ? $# : 2))
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
[ -z "${AV_SERVER:-}" ] || echo "sound server: $AV_SERVER"
exec bash "$here/../tests/av/av_run.sh" "$build" "$seconds" "$@"
