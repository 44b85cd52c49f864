// The demo playing through a sound server of the test's own that stalls (stopped, or its
// sink suspended), stands when the demo starts, or restarts: a stop signal still ends the
// demo at once, the show goes on without the server and says so in one line, and the
// sound comes back to the server that answers again. Each against PulseAudio and against
// PipeWire's PulseAudio server, which Debian's desktops run.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>

#include "tests/support/pulse.h"
#include "tests/support/run.h"

namespace {

using std::chrono::steady_clock;

// Far below "for ever", far above the half second a stop may take, on a busy machine under
// the sanitizers.
constexpr int STOP_LIMIT_MS = 10000;

// The demo and the server it plays through.
struct demo_on_server {
    pulse_server server;
    pid_t demo = 0;
    std::string err_path = (server.dir / "demo.err").string();

    explicit demo_on_server(const std::string& kind) : server("stall", kind) {}
    ~demo_on_server()
    {
        if (demo > 0 && wait_program(demo, 0) == -2) {
            kill(demo, SIGKILL);
            wait_program(demo, PATIENCE_MS);
        }
    }

    void start_demo()
    {
        std::map<std::string, std::string> env = server.env();
        env["SDL_VIDEODRIVER"] = "dummy";
        env["SDL_AUDIODRIVER"] = "pulseaudio";
        demo = spawn_program({DEMO_BINARY_DIR "/demo", "-w"}, DEMO_BINARY_DIR, env, "/dev/null", err_path);
    }
    std::string err() const
    {
        std::ifstream f(err_path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Waits until the demo's standard error holds what, count times; false when it ends first.
    bool says(const std::string& what, int count = 1)
    {
        auto seen = [&] {
            const std::string e = err();
            int n = 0;
            for (std::size_t at = e.find(what); at != std::string::npos; at = e.find(what, at + 1))
                n++;
            return n >= count;
        };
        return wait_until([&] { return seen() || program_ended(demo); }) && seen();
    }
    // Waits until the demo's stream plays on the server: its device is open (PipeWire's
    // server lists the stream earlier, while the demo's open still waits for its answer).
    bool plays() { return wait_until([&] { return server.sink_running() || program_ended(demo); }) && !program_ended(demo); }
    // Sends sig and waits for the end: its status, and the milliseconds it took.
    int stop(int sig, long& ms)
    {
        const auto sent = steady_clock::now();
        kill(demo, sig);
        const int status = wait_program(demo, STOP_LIMIT_MS);
        ms = std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - sent).count();
        return status;
    }
};

// The ways a server stalls and goes on again.
struct stall_case {
    const char* name;
    std::function<void(pulse_server&)> stall, go_on;
    int sig;
};
void PrintTo(const stall_case& c, std::ostream* os) { *os << c.name; }

// A test on each server: the server's kind is the parameter, or its first part.
const char* kind_of(const char* kind) { return kind; }
const char* kind_of(const std::tuple<const char*, stall_case>& p) { return std::get<0>(p); }
template <class Param>
struct OnServer : ::testing::TestWithParam<Param>, demo_on_server {
    OnServer() : demo_on_server(kind_of(this->GetParam())) {}
    void SetUp() override { ASSERT_TRUE(server.start()) << server.log(); }
};
using SoundServer = OnServer<const char*>;
using Stalled = OnServer<std::tuple<const char*, stall_case>>;

// Stalled while the show plays: within a second or so the show goes on by the system
// clock and says so; a stop signal ends the demo at once; the server that goes on again
// has the sound back, and a second stall is stopped as the first.
TEST_P(Stalled, TheShowGoesOnAndAStopEndsIt)
{
    const stall_case& c = std::get<1>(GetParam());
    start_demo();
    ASSERT_TRUE(plays()) << err();
    c.stall(server);
    EXPECT_TRUE(says("demo: sound lost: ")) << err();
    c.go_on(server);
    EXPECT_TRUE(says("demo: sound back: ")) << err();
    c.stall(server);
    EXPECT_TRUE(says("demo: sound lost: ", 2)) << err();
    long ms = 0;
    const int status = stop(c.sig, ms);
    std::printf("%s: the demo ended %ld ms after the signal\n", c.name, ms);
    EXPECT_EQ(status, 0) << err();
    EXPECT_LT(ms, STOP_LIMIT_MS);
    c.go_on(server);
}

// The server that answers the demo stopped: PulseAudio, or PipeWire's PulseAudio server,
// which holds the demo as a stopped PulseAudio does (libpulse waits on its socket).
void sigstop(pulse_server& s) { kill(s.pid, SIGSTOP); }
void sigcont(pulse_server& s) { kill(s.pid, SIGCONT); }
// The sink suspended: the server answers and takes nothing.
void suspend(pulse_server& s) { s.pactl("suspend-sink test 1"); }
void resume(pulse_server& s) { s.pactl("suspend-sink test 0"); }
// PipeWire's graph stopped: its PulseAudio server answers and takes nothing, as PulseAudio
// with its sink suspended. PipeWire's PulseAudio server takes suspend-sink on a sink that
// plays and plays on (the sink stays running), which is no stall.
void graph_stop(pulse_server& s) { kill(s.pids.front(), SIGSTOP); }
void graph_go_on(pulse_server& s) { kill(s.pids.front(), SIGCONT); }

const stall_case STOPPED_TERMINATED{"StoppedThenTerminated", sigstop, sigcont, SIGTERM};
const stall_case STOPPED_INTERRUPTED{"StoppedThenInterrupted", sigstop, sigcont, SIGINT};
std::string stall_name(const ::testing::TestParamInfo<std::tuple<const char*, stall_case>>& info)
{
    return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}
INSTANTIATE_TEST_SUITE_P(PulseAudio, Stalled,
                         ::testing::Combine(::testing::Values("pulseaudio"),
                                            ::testing::Values(STOPPED_TERMINATED, STOPPED_INTERRUPTED,
                                                              stall_case{"SuspendedThenTerminated", suspend,
                                                                         resume, SIGTERM})),
                         stall_name);
INSTANTIATE_TEST_SUITE_P(PipeWire, Stalled,
                         ::testing::Combine(::testing::Values("pipewire"),
                                            ::testing::Values(STOPPED_TERMINATED, STOPPED_INTERRUPTED,
                                                              stall_case{"GraphStoppedThenTerminated",
                                                                         graph_stop, graph_go_on, SIGTERM})),
                         stall_name);

// A server that stands when the demo starts: the show starts without it within a second
// or so and says so, plays its sound once the server goes on, and a stop while the
// server stands ends it at once.
TEST_P(SoundServer, StandingAtTheStartTheShowStartsWithoutIt)
{
    kill(server.pid, SIGSTOP);
    const auto started = steady_clock::now();
    start_demo();
    EXPECT_TRUE(says("demo: sound lost: ")) << err();
    std::printf("started while the server stands: the show started without it after %ld ms\n",
                static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() -
                                                                                         started).count()));
    kill(server.pid, SIGCONT);
    EXPECT_TRUE(says("demo: sound back: ")) << err();
    EXPECT_TRUE(plays()) << err();
    kill(server.pid, SIGSTOP);
    EXPECT_TRUE(says("demo: sound lost: ", 2)) << err();
    long ms = 0;
    const int status = stop(SIGTERM, ms);
    std::printf("the demo ended %ld ms after the signal\n", ms);
    EXPECT_EQ(status, 0) << err();
    kill(server.pid, SIGCONT);

    // Started while it stands, and stopped before the server answers.
    kill(server.pid, SIGSTOP);
    err_path = (server.dir / "again.err").string();
    start_demo();
    EXPECT_TRUE(says("demo: sound lost: ")) << err();
    const int early = stop(SIGTERM, ms);
    std::printf("started while the server stands: ended %ld ms after the signal\n", ms);
    EXPECT_EQ(early, 0) << err();
    kill(server.pid, SIGCONT);
}

// The server ends and a new one starts on the same socket: the demo says the sound is
// lost, goes on, and plays on the new server as soon as it answers.
TEST_P(SoundServer, RestartedTheSoundComesBack)
{
    start_demo();
    ASSERT_TRUE(plays()) << err();
    server.stop();
    EXPECT_TRUE(says("demo: sound lost: ")) << err();
    ASSERT_TRUE(server.start()) << server.log();
    const auto answered = steady_clock::now();
    EXPECT_TRUE(plays()) << err();
    std::printf("the demo's stream on the new server %ld ms after it answered\n",
                static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() -
                                                                                         answered).count()));
    EXPECT_TRUE(says("demo: sound back: ")) << err();
    long ms = 0;
    EXPECT_EQ(stop(SIGTERM, ms), 0) << err();
}

// PulseAudio, and PipeWire's PulseAudio server (pipewire, wireplumber and pipewire-pulse;
// restarted, all three end and start again on the same socket).
INSTANTIATE_TEST_SUITE_P(Server, SoundServer, ::testing::Values("pulseaudio", "pipewire"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
