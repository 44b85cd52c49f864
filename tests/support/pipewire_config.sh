#!/bin/bash
# Writes the configuration of a PipeWire sound server of a test's own into CONFIG, the
# folder that pipewire, wireplumber and pipewire-pulse then take as XDG_CONFIG_HOME:
#
#   bash tests/support/pipewire_config.sh CONFIG SOCKET
#
# PipeWire's graph runs at the demo's rate, so that nothing is resampled, in cycles of 512
# samples (11.6 ms), the quantum it chooses for the demo's stream when free to, held there
# so that the recorder's stream cannot change it (the demo's sound comes later with a longer
# cycle: its picture led by +19, +43 and +65 ms at 512, 1024 and 2048); its PulseAudio
# server listens on SOCKET alone. WirePlumber links the streams and picks the default
# sink; Debian's configuration, less what needs D-Bus (the flatpak portal, ALSA's device
# reservation, Bluetooth) and the devices, of which there are none here. Used by
# tests/av/av_run.sh and tests/support/pulse.cpp.
set -eu
conf=${1:?configuration folder}
socket=${2:?socket path}
die() { echo "pipewire_config: $*" >&2; exit 1; }

mkdir -p "$conf/pipewire/pipewire.conf.d" "$conf/pipewire/pipewire-pulse.conf.d"
cat > "$conf/pipewire/pipewire.conf.d/test.conf" <<'EOF'
context.properties = {
    default.clock.rate = 44100
    default.clock.allowed-rates = [ 44100 ]
    default.clock.quantum = 512
    default.clock.min-quantum = 512
    default.clock.max-quantum = 512
}
EOF
# The demo's stream reaches the server in stereo (SDL's): into a mono sink, the channels'
# mean, as PulseAudio mixes them, not their sum less 3 dB, which would change every sample.
cat > "$conf/pipewire/pipewire-pulse.conf.d/test.conf" <<EOF
pulse.properties = {
    server.address = [ "unix:$socket" ]
}
stream.properties = {
    channelmix.normalize = true
}
EOF
# WirePlumber 0.5 reads SPA-JSON: a fragment beside Debian's configuration turns off the
# same parts in its profile. 0.4 reads Lua: its own configuration of the parts wanted,
# without the rest.
wp_version=$(wireplumber --version | sed -n 's/^Linked with libwireplumber \([0-9]*\.[0-9]*\).*/\1/p')
[ -n "$wp_version" ] || die "no version from wireplumber --version: $(wireplumber --version 2>&1)"
if [ "$(printf '%s\n' 0.5 "$wp_version" | sort -V | head -n 1)" = 0.5 ]; then
    mkdir -p "$conf/wireplumber/wireplumber.conf.d"
    cat > "$conf/wireplumber/wireplumber.conf.d/test.conf" <<'EOF'
context.properties = {
    log.level = 2
}
wireplumber.profiles = {
    main = {
        hardware.audio = disabled
        hardware.bluetooth = disabled
        hardware.video-capture = disabled
        support.dbus = disabled
        support.reserve-device = disabled
        support.portal-permissionstore = disabled
        script.client.access-portal = disabled
        support.logind = disabled
    }
}
EOF
else
    mkdir -p "$conf/wireplumber/main.lua.d"
    cat > "$conf/wireplumber/wireplumber.conf" <<'EOF'
context.properties = {
    log.level = 2
    wireplumber.script-engine = lua-scripting
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-session-manager }
]
wireplumber.components = [
    { name = libwireplumber-module-lua-scripting, type = module }
    { name = main.lua, type = config/lua }
    { name = policy.lua, type = config/lua }
]
EOF
    cat > "$conf/wireplumber/main.lua.d/90-enable-all.lua" <<'EOF'
load_module("metadata")
default_access.properties["enable-flatpak-portal"] = false
default_access.enable()
device_defaults.enable()
stream_defaults.enable()
load_script("intended-roles.lua")
EOF
fi
