// A PulseAudio server of the test's own, with a null sink, in a temporary folder with its
// own runtime folder, socket, cookie and configuration (never the user's), which the test
// stalls, suspends, restarts and at the end stops. It also runs as root, as in a chroot.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>

struct pulse_server {
    std::filesystem::path dir;
    pid_t pid = 0;

    // Makes the folder; the server starts with start().
    explicit pulse_server(const std::string& tag);
    // Stops the server (let go first when stopped) and removes the folder.
    ~pulse_server();
    pulse_server(const pulse_server&) = delete;
    pulse_server& operator=(const pulse_server&) = delete;

    // Starts a server on the folder's socket and waits until it answers; false when it does
    // not (the log says why: log()).
    bool start();
    // Ends the server with SIGTERM and waits for it.
    void stop();
    // The environment that has a client (the demo, pactl) use this server alone.
    std::map<std::string, std::string> env() const;
    // pactl's standard output for args, bounded in time; empty when it fails.
    std::string pactl(const std::string& args) const;
    // The streams playing on the server.
    int sink_inputs() const;
    std::string log() const;
};
