#!/bin/bash
# Plays the demo through a PulseAudio server of its own with a null sink, records the
# sink's monitor, and prints how far each picture is ahead of its sound (tests/av/av_sync.cpp):
#
#   bash tests/av/av_run.sh BUILD SECONDS|all [--audio-delay MS]
#
# BUILD holds the demo, libflip_spy.so and av_sync. SECONDS of the show from its first
# picture, or all of it. The server runs in a temporary folder with its own runtime folder,
# socket, cookie and configuration, never the user's, and stops at the end, as does
# everything else started here; it also runs as root, as in a chroot. SDL's dummy video
# driver: no display is needed, and each picture is still presented through SDL_Flip.
# Also prints, for each of the demo's threads, how long it waited for a processor.
# AV_DEMO_PREFIX, a command that execs its arguments, runs the demo under it (for
# example "nice -n -10" or "chrt -r 1", to compare the scheduler's classes).
#
# AV_SERVER=pipewire plays through PipeWire's PulseAudio server instead (pipewire,
# wireplumber and pipewire-pulse, each with its configuration in the temporary folder, no
# D-Bus and no user systemd needed); the default, AV_SERVER=pulseaudio, is PulseAudio.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?build folder}" && pwd)
seconds=${2:?seconds or all}
shift 2
demo_args=("$@")
# What a busy machine takes many times over: the server's start, the demo's start-up
# (its jump snapshots under the sanitizers), the show.
patience=300

die() { echo "av_run: $*" >&2; exit 1; }
server=${AV_SERVER:-pulseaudio}
case $server in
pulseaudio)
    for tool in pulseaudio parec pactl; do
        command -v "$tool" >/dev/null || die "$tool is missing (Debian: pulseaudio, pulseaudio-utils)"
    done ;;
pipewire)
    for tool in pipewire wireplumber pipewire-pulse parec pactl; do
        command -v "$tool" >/dev/null ||
            die "$tool is missing (Debian: pipewire, wireplumber, pipewire-pulse, pulseaudio-utils)"
    done ;;
*) die "AV_SERVER=$server: pulseaudio or pipewire" ;;
esac
for f in demo av_sync libflip_spy.so; do
    [ -e "$build/$f" ] || die "$build/$f is missing (build the tests)"
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/av_sync.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Polls a condition every 50 ms for at most LIMIT seconds.
wait_for() {
    local limit=$1 what=$2
    shift 2
    local end=$((SECONDS + limit))
    until "$@"; do
        [ $SECONDS -lt $end ] || die "no $what after ${limit} s"
        sleep 0.05
    done
}

mkdir -m 700 "$tmp/run" "$tmp/home" "$tmp/state"
printf 'autospawn = no\n' > "$tmp/client.conf"
export XDG_RUNTIME_DIR=$tmp/run PULSE_RUNTIME_PATH=$tmp/run/pulse HOME=$tmp/home \
    PULSE_STATE_PATH=$tmp/state PULSE_CLIENTCONFIG=$tmp/client.conf PULSE_COOKIE=$tmp/cookie \
    PULSE_SERVER=unix:$tmp/native
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
# The sink plays the demo's own format, so that its monitor gives back the demo's samples.
if [ "$server" = pulseaudio ]; then
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
        --log-target=stderr --log-level=error \
        --load="module-native-protocol-unix socket=$tmp/native auth-anonymous=1" \
        --load="module-null-sink sink_name=av rate=44100 channels=1 format=s16le" \
        2> "$tmp/server.log" &
    pids+=($!)
    server_up() { pactl info >/dev/null 2>&1 || { ! kill -0 "${pids[0]}" 2>/dev/null && die "the sound server ended: $(cat "$tmp/server.log")"; }; }
    wait_for $patience "sound server" server_up
else
    # The configuration that the sound-server tests start too: the graph at the demo's
    # rate, the PulseAudio server on the temporary socket, WirePlumber without D-Bus.
    conf=$tmp/config
    mkdir -p "$tmp/data"
    bash "$here/../support/pipewire_config.sh" "$conf" "$tmp/native" ||
        die "no PipeWire configuration"
    export PIPEWIRE_RUNTIME_DIR=$tmp/run XDG_CONFIG_HOME=$conf XDG_STATE_HOME=$tmp/state \
        XDG_DATA_HOME=$tmp/data
    unset PIPEWIRE_REMOTE PIPEWIRE_CONFIG_DIR WIREPLUMBER_CONFIG_DIR
    servers=()
    pipewire 2> "$tmp/pipewire.log" &
    pids+=($!) servers+=($!)
    # Ends the run with the servers' logs when one of them has ended.
    servers_running() {
        local pid
        for pid in "${servers[@]}"; do
            kill -0 "$pid" 2>/dev/null ||
                die "a sound server ended: $(cat "$tmp"/pipewire.log "$tmp"/wireplumber.log "$tmp"/pipewire-pulse.log 2>/dev/null)"
        done
    }
    pipewire_up() { servers_running && [ -S "$tmp/run/pipewire-0" ]; }
    wait_for $patience "PipeWire" pipewire_up
    wireplumber 2> "$tmp/wireplumber.log" &
    pids+=($!) servers+=($!)
    pipewire-pulse 2> "$tmp/pipewire-pulse.log" &
    pids+=($!) servers+=($!)
    server_up() { servers_running && pactl info >/dev/null 2>&1; }
    wait_for $patience "sound server" server_up
    pactl info | grep -q '^Server Name: .*PipeWire' || die "the server is not PipeWire's: $(pactl info)"
    pactl load-module module-null-sink sink_name=av rate=44100 channels=1 format=s16le >/dev/null ||
        die "no null sink"
    # The demo plays to the default sink.
    sink_default() { servers_running && pactl info | grep -qx 'Default Sink: av'; }
    wait_for $patience "default sink av" sink_default
fi

# The monitor, each piece timed as it arrives: a sample is heard when the sink takes it
# from the streams and hands it to its monitor, which the earliest arrivals show. Pieces
# of 20 ms: longer ones arrive late by a good part of their length; shorter ones would ask
# the sink for a lower latency than the demo's stream does (about 12 ms), and the sink
# would no longer play as it does with the demo alone.
mkfifo "$tmp/rec.fifo"
"$build/av_sync" record "$tmp/rec.raw" "$tmp/rec.times" < "$tmp/rec.fifo" &
recorder=$!
pids+=($recorder)
parec -d av.monitor --raw --format=s16le --rate=44100 --channels=1 --latency-msec=20 > "$tmp/rec.fifo" &
parec_pid=$!
pids+=($parec_pid)
recording() { [ -s "$tmp/rec.times" ]; }
wait_for $patience "recording" recording

cd "$build"
LD_PRELOAD=$build/libflip_spy.so AV_SPY_OUT=$tmp/spy.log \
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=pulseaudio \
    ${AV_DEMO_PREFIX:-} ./demo -w "${demo_args[@]}" > "$tmp/demo.out" 2> "$tmp/demo.err" &
demo=$!
pids+=($demo)

# The show's pictures for SECONDS from the first, or the whole show.
shown_for() {
    [ -s "$tmp/spy.log" ] || return 1
    local first last
    first=$(head -n 1 "$tmp/spy.log" | cut -d' ' -f1)
    last=$(tail -n 1 "$tmp/spy.log" | cut -d' ' -f1)
    [ $(((last - first) / 1000000000)) -ge "$seconds" ]
}
# How long each of the demo's threads waited for a processor after it woke: the
# scheduler's own count (/proc/PID/task/TID/schedstat: ns run, ns waited on a run queue,
# times run), noted for each thread while the demo runs, its last note printed at the end.
mkdir "$tmp/waits"
note_waits() {
    local t c st
    for t in /proc/"$demo"/task/[0-9]*; do
        c=$(tr ' ' _ < "$t/comm" 2>/dev/null) && st=$(cat "$t/schedstat" 2>/dev/null) || continue
        [ "${t##*/}" != "$demo" ] || c="$c(main)"
        echo "$c $st" > "$tmp/waits/${t##*/}"
    done
}
demo_ended() { note_waits; ! kill -0 "$demo" 2>/dev/null; }
# The sink's latency as the demo's stream has it configured, for the record.
playing() { [ -s "$tmp/spy.log" ] || demo_ended; }
wait_for $patience "first picture" playing
sink_latency_us() { pactl list sinks | sed -n 's/.*Latency: [0-9]* usec, configured \([0-9]*\) usec.*/\1/p' | head -n 1; }
sink_us=$(sink_latency_us)
shown_or_ended() { shown_for || demo_ended; }
if [ "$seconds" = all ]; then
    wait_for $((patience + 400)) "end of the show" demo_ended
else
    wait_for $((patience + 4 * seconds)) "${seconds} s of pictures" shown_or_ended
    note_waits
    kill "$demo" 2>/dev/null
    wait_for $patience "end of the demo" demo_ended
fi
wait "$demo"
status=$?
[ "$status" = 0 ] || die "the demo ended with status $status: $(cat "$tmp/demo.err")"
# The sound of the last pictures, heard after them: half a second more of recording.
size=$(stat -c %s "$tmp/rec.raw")
recorded_more() { [ $(($(stat -c %s "$tmp/rec.raw") - size)) -ge 44100 ]; }
wait_for $patience "recording after the show" recorded_more
kill "$parec_pid"
wait "$recorder"

# The show offline as far as the live one went: from its start, or whole after a start
# elsewhere.
limit=0
[ "$seconds" = all ] || [[ " ${demo_args[*]} " == *" --start "* ]] || limit=$((seconds + 10))
echo "sink latency ${sink_us:-unknown} us"
cat "$tmp"/waits/* 2>/dev/null | awk 'NF == 4 && $4 > 0 { printf "thread %s: ran %.1f s, waited for a processor %.0f ms in %d runs (%.2f ms a run)\n", $1, $2 / 1e9, $3 / 1e6, $4, $3 / 1e6 / $4 }' 
"$build/av_sync" measure "$tmp/spy.log" "$tmp/rec.raw" "$tmp/rec.times" $limit
status=$?
# The recordings for a closer look: AV_SYNC_KEEP=DIR.
[ -z "${AV_SYNC_KEEP:-}" ] || cp "$tmp"/spy.log "$tmp"/rec.raw "$tmp"/rec.times "$tmp"/demo.out "$tmp"/demo.err "$AV_SYNC_KEEP"/
exit $status
