// The demo playing through a PulseAudio server of the test's own that stalls (stopped, or
// its sink suspended), stands when the demo starts, or restarts: a stop signal still ends
// the demo at once, the show goes on without the server and says so in one line, and the
// sound comes back to the server that answers again.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "tests/support/pulse.h"
#include "tests/support/run.h"

namespace {

using std::chrono::steady_clock;

// Far below "for ever", far above the half second a stop may take, on a busy machine under
// the sanitizers.
constexpr int STOP_LIMIT_MS = 10000;

struct SoundServer : ::testing::Test {
    pulse_server server{"stall"};
    pid_t demo = 0;
    std::string err_path = (server.dir / "demo.err").string();

    void SetUp() override { ASSERT_TRUE(server.start()) << server.log(); }
    void TearDown() override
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
    bool plays() { return wait_until([&] { return server.sink_inputs() > 0 || program_ended(demo); }) && !program_ended(demo); }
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
struct Stalled : SoundServer, ::testing::WithParamInterface<stall_case> {};

// Stalled while the show plays: within a second or so the show goes on by the system
// clock and says so; a stop signal ends the demo at once; the server that goes on again
// has the sound back, and a second stall is stopped as the first.
TEST_P(Stalled, TheShowGoesOnAndAStopEndsIt)
{
    const stall_case& c = GetParam();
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

void sigstop(pulse_server& s) { kill(s.pid, SIGSTOP); }
void sigcont(pulse_server& s) { kill(s.pid, SIGCONT); }
void suspend(pulse_server& s) { s.pactl("suspend-sink test 1"); }
void resume(pulse_server& s) { s.pactl("suspend-sink test 0"); }

INSTANTIATE_TEST_SUITE_P(Cases, Stalled,
                         ::testing::Values(stall_case{"StoppedThenTerminated", sigstop, sigcont, SIGTERM},
                                           stall_case{"StoppedThenInterrupted", sigstop, sigcont, SIGINT},
                                           stall_case{"SuspendedThenTerminated", suspend, resume, SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

// A server that stands when the demo starts: the show starts without it within a second
// or so and says so, plays its sound once the server goes on, and a stop while the
// server stands ends it at once.
TEST_F(SoundServer, StandingAtTheStartTheShowStartsWithoutIt)
{
    kill(server.pid, SIGSTOP);
    start_demo();
    EXPECT_TRUE(says("demo: sound lost: ")) << err();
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
TEST_F(SoundServer, RestartedTheSoundComesBack)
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

}  // namespace
