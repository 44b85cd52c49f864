// A PulseAudio server of the test's own, with a null sink, in a temporary folder with its
// own runtime folder, socket, cookie and configuration (never the user's), which the test
// stalls, suspends, restarts and at the end stops. It also runs as root, as in a chroot.
// The server is PulseAudio itself, or PipeWire's PulseAudio server (pipewire, wireplumber
// and pipewire-pulse, configured by tests/support/pipewire_config.sh), as Debian's
// desktops run it.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

struct pulse_server {
    std::filesystem::path dir;
    std::string kind;     // "pulseaudio" or "pipewire"
    pid_t pid = 0;        // the process that answers the clients: pulseaudio or pipewire-pulse
    std::vector<pid_t> pids;   // all of the server's processes, in the order they started

    // Makes the folder; the server starts with start().
    explicit pulse_server(const std::string& tag, const std::string& kind = "pulseaudio");
    // Stops the server (let go first when stopped) and removes the folder.
    ~pulse_server();
    pulse_server(const pulse_server&) = delete;
    pulse_server& operator=(const pulse_server&) = delete;

    // Starts a server on the folder's socket with its null sink "test" as the default sink,
    // and waits until it answers; false when it does not (the log says why: log()).
    bool start();
    // Ends the server's processes with SIGTERM and waits for them.
    void stop();
    // The environment that has a client (the demo, pactl) use this server alone.
    std::map<std::string, std::string> env() const;
    // pactl's standard output for args, bounded in time; empty when it fails.
    std::string pactl(const std::string& args) const;
    // The streams playing on the server.
    int sink_inputs() const;
    // Whether the null sink runs: a stream plays into it. PipeWire's server lists a stream
    // before it has answered the client that it is made; once the sink runs, it has.
    bool sink_running() const;
    std::string log() const;
};
