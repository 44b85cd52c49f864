// The frame loop on a simulated clock: video flags, the clock rule, video steps,
// events and pacing, with no display; and its clock by the sound a device plays, fed
// the device's callbacks on the same simulated clock.
#include "core/canvas.h"
#include "base/stop.h"
#include "core/audio.h"
#include "core/frame.h"
#include "core/reset.h"
#include "core/scene.h"
#include "core/startup.h"
#include "music/cool_vek.h"
#include "tests/music/module_fixture.h"

#include <gtest/gtest.h>

#include "tests/support/print.h"

#include <cmath>
#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct flags_case { std::vector<std::string> args; bool fullscreen; };
std::ostream& operator<<(std::ostream& o, const flags_case& c)
{
    for (const std::string& a : c.args)
        o << '[' << a << ']';
    return o;
}

class VideoFlags : public ::testing::TestWithParam<flags_case> {};

TEST_P(VideoFlags, WindowOrFullScreen)
{
    std::vector<std::string> args = GetParam().args;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    std::uint32_t f = choose_videoflags(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ((f & SDL_FULLSCREEN) != 0, GetParam().fullscreen);
    EXPECT_EQ(f & (SDL_HWSURFACE | SDL_DOUBLEBUF), SDL_HWSURFACE | SDL_DOUBLEBUF);
}

INSTANTIATE_TEST_SUITE_P(Args, VideoFlags, ::testing::Values(
    flags_case{{"demo"}, true}, flags_case{{"demo", "-w"}, false},
    flags_case{{"demo", "-w", "x"}, true}, flags_case{{"demo", "x", "-w"}, true},
    flags_case{{"demo", "-wx"}, true}, flags_case{{"demo", "-W"}, true},
    flags_case{{"./demow"}, false}, flags_case{{"./demow", "-w"}, true},
    flags_case{{""}, true}), printed_name{});

// Simulated world: a clock that only delay() moves (plus an optional cost per pass),
// scripted events, and a record of what was drawn and presented.
std::uint32_t now;
std::uint32_t pass_cost;
std::deque<SDL_Event> events;
struct drawn_frame { std::int32_t frametime, position, steps; bool whole; };
std::vector<drawn_frame> drawn;
int presented;
int passes;
int presented_after_passed;      // presentations whose last drawn frame was not drawn whole
std::uint32_t draw_cost;         // ms each drawn frame takes
std::uint32_t pass_began, longest_pass;
std::int32_t quit_at_frametime;
std::uint32_t slept;

std::uint32_t sim_ticks() { return now; }
void sim_delay(std::uint32_t ms) { now += ms; slept += ms; }
int sim_poll(SDL_Event* e)
{
    if (events.empty()) {
        passes++;   // the poll that ends each pass's events
        pass_began = now;
        return 0;
    }
    *e = events.front();
    events.pop_front();
    return 1;
}
void sim_present(SDL_Surface*)
{
    presented++;
    if (!drawn.empty() && !drawn.back().whole)
        presented_after_passed++;
    now += pass_cost;
}
std::int32_t sim_position() { return static_cast<std::int32_t>(now / 120) ; }
int sim_scene(std::int32_t f, std::int32_t p, std::int32_t s)
{
    // The passed frames' calls keep the state and leave the mosaic out.
    drawn.push_back({f, p, s, scene_calls.mosaic == scene_real_calls.mosaic});
    now += draw_cost;
    if (now - pass_began > longest_pass)
        longest_pass = now - pass_began;
    displaybuf = buf2;
    return f >= quit_at_frametime;
}

struct FrameLoop : ::testing::Test {
    host_ops saved = host;
    void SetUp() override
    {
        now = 1000;
        pass_cost = 0;
        events.clear();
        drawn.clear();
        presented = 0;
        passes = 0;
        presented_after_passed = 0;
        draw_cost = 0;
        pass_began = longest_pass = 0;
        slept = 0;
        quit_at_frametime = 1 << 30;
        stop_requested = 0;
        host.getticks = sim_ticks;
        host.delay = sim_delay;
        host.pollevent = sim_poll;
        host.present = sim_present;
        host.position = sim_position;
        host.scene = sim_scene;
    }
    void TearDown() override { host = saved; stop_requested = 0; }
    static SDL_Event key(SDLKey k, Uint8 type = SDL_KEYDOWN)
    {
        SDL_Event e{};
        e.type = type;
        e.key.type = type;
        e.key.keysym.sym = k;
        return e;
    }
};

TEST_F(FrameLoop, DrawsEveryTwoTicksAndPresentsEveryPass)
{
    quit_at_frametime = 10;
    frame_state s;
    frame_clock_start(s);
    EXPECT_EQ(frame_loop(s, nullptr), 5);
    ASSERT_EQ(drawn.size(), 5u);
    for (std::size_t i = 0; i < drawn.size(); i++) {
        EXPECT_EQ(drawn[i].frametime, static_cast<std::int32_t>(2 * (i + 1)));
        EXPECT_EQ(drawn[i].steps, 1);
    }
    EXPECT_EQ(presented, 11);   // frame times 0..10, one pass each
    EXPECT_EQ(displaybuf, buf2);
}

// A stalled machine: the frames passed over are drawn for their state, in the show's
// steps of two ticks, and the one due now (the last of them at or before the frame time)
// whole; a video step each, and the pass presents the frame due.
struct stall_case { std::uint32_t gap_ms; std::int32_t due; };
std::ostream& operator<<(std::ostream& o, const stall_case& c) { return o << c.gap_ms << " ms"; }
class Stall : public FrameLoop, public ::testing::WithParamInterface<stall_case> {};

TEST_P(Stall, CatchesUpThePassedFramesAndDrawsTheOneDue)
{
    frame_state s;
    frame_clock_start(s);
    now += GetParam().gap_ms;
    frame_pass(s, nullptr);
    ASSERT_EQ(drawn.size(), static_cast<std::size_t>(GetParam().due / 2));
    for (std::size_t i = 0; i < drawn.size(); i++) {
        EXPECT_EQ(drawn[i].frametime, static_cast<std::int32_t>(2 * (i + 1)));
        EXPECT_EQ(drawn[i].steps, 1);
        EXPECT_EQ(drawn[i].whole, i + 1 == drawn.size()) << "frame time " << drawn[i].frametime;
    }
    EXPECT_EQ(s.last_frametime, GetParam().due);
    EXPECT_FALSE(s.behind);
    EXPECT_EQ(presented, 1);
}

INSTANTIATE_TEST_SUITE_P(Gaps, Stall, ::testing::Values(
    stall_case{40, 2}, stall_case{79, 2}, stall_case{80, 4}, stall_case{100, 4},
    stall_case{120, 6}, stall_case{1000, 50}), printed_name{});

// Far behind on a slow machine (10 ms a frame), the catching up takes more than a pass:
// meanwhile nothing is presented, and every presentation shows a frame drawn whole.
TEST_F(FrameLoop, FarBehindCatchesUpOverSeveralPassesPresentingOnlyWholeFrames)
{
    draw_cost = 10;
    quit_at_frametime = 200;
    frame_state s;
    frame_clock_start(s);
    now += 2000;
    ASSERT_EQ(frame_loop(s, nullptr), 100);
    for (std::size_t i = 0; i < drawn.size(); i++) {
        ASSERT_EQ(drawn[i].frametime, static_cast<std::int32_t>(2 * (i + 1)));
        ASSERT_EQ(drawn[i].steps, 1);
    }
    EXPECT_EQ(presented_after_passed, 0);
    EXPECT_GT(passes - presented, 5);
    // Each pass spends its share and a frame more at most: the loop answers its events.
    EXPECT_LE(longest_pass, FRAME_CATCH_UP_MS + draw_cost);
}

TEST_F(FrameLoop, OneTickIsNotEnoughToDraw)
{
    frame_state s;
    frame_clock_start(s);
    now += 39;
    frame_pass(s, nullptr);
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(presented, 1);
}

struct event_case { const char* name; SDL_Event event; bool quits; };
std::ostream& operator<<(std::ostream& o, const event_case& c) { return o << c.name; }
class Events : public FrameLoop, public ::testing::WithParamInterface<event_case> {};

TEST_P(Events, OnlyEscapeAndMouseButtonsEnd)
{
    events.push_back(GetParam().event);
    frame_state s;
    frame_clock_start(s);
    frame_pass(s, nullptr);
    EXPECT_EQ(s.quit, GetParam().quits);
    EXPECT_EQ(presented, 1);   // the pass that quits still presents
}

SDL_Event make_event(Uint8 type, SDLKey k = SDLK_UNKNOWN)
{
    SDL_Event e{};
    e.type = type;
    if (type == SDL_KEYDOWN || type == SDL_KEYUP)
        e.key.keysym.sym = k;
    return e;
}

INSTANTIATE_TEST_SUITE_P(Kinds, Events, ::testing::Values(
    event_case{"escape", make_event(SDL_KEYDOWN, SDLK_ESCAPE), true},
    event_case{"mouse", make_event(SDL_MOUSEBUTTONDOWN), true},
    event_case{"close", make_event(SDL_QUIT), false},
    event_case{"escape_release", make_event(SDL_KEYUP, SDLK_ESCAPE), false},
    event_case{"other_key", make_event(SDL_KEYDOWN, SDLK_SPACE), false},
    event_case{"mouse_up", make_event(SDL_MOUSEBUTTONUP), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Waiting for the music's first row: -37 and other negative reports keep waiting, a
// stop signal ends the wait even when the music never starts.
std::int32_t scripted_position;
std::int32_t scripted_position_fn() { return now >= 1005 ? 0 : scripted_position; }

TEST_F(FrameLoop, WaitsForTheFirstRowUnlessStopped)
{
    host.position = scripted_position_fn;
    scripted_position = -37;
    EXPECT_TRUE(wait_first_row());
    EXPECT_EQ(now, 1005u);

    scripted_position = 101;
    now = 0;
    EXPECT_TRUE(wait_first_row());
    EXPECT_EQ(now, 1005u);

    host.position = [] { return std::int32_t{-37}; };
    stop_requested = 1;
    EXPECT_FALSE(wait_first_row());

    // The started range is 0 to 100 and nothing on either side.
    host.position = [] { return scripted_position; };
    const std::pair<std::int32_t, bool> started[] = {{-37, false}, {-1, false}, {0, true}, {63, true},
                                                     {100, true}, {101, false}, {200, false}};
    for (const auto& [p, want] : started) {
        scripted_position = p;
        EXPECT_EQ(music_started(), want) << "position " << p;
    }
}

TEST_F(FrameLoop, StopSignalEndsLikeEscape)
{
    frame_state s;
    frame_clock_start(s);
    stop_requested = 1;
    EXPECT_EQ(frame_loop(s, nullptr), 0);
    EXPECT_EQ(presented, 1);
}

// Pacing: with passes that cost nothing, the loop sleeps to each 20-ms tick, so one
// second of frame time takes 50 passes, not a spin.
TEST_F(FrameLoop, PacesPassesToTheTwentyMillisecondTick)
{
    quit_at_frametime = 50;
    frame_state s;
    frame_clock_start(s);
    frame_loop(s, nullptr);
    EXPECT_EQ(presented, 51);
    EXPECT_EQ(slept, 1000u);
}

TEST_F(FrameLoop, SlowPassesAreNotDelayed)
{
    pass_cost = 45;
    quit_at_frametime = 20;
    frame_state s;
    frame_clock_start(s);
    frame_loop(s, nullptr);
    EXPECT_EQ(slept, 0u);
    // Passes at 0, 45, 90, ... ms, at whole ticks 2, 4, 6, 9, 11, ...: the frame due is the
    // last of the show's, every two ticks, and the one the pass at tick 18 finds passed
    // over (16) is brought forward first.
    std::vector<std::int32_t> frametimes, steps;
    for (const drawn_frame& d : drawn) {
        frametimes.push_back(d.frametime);
        steps.push_back(d.steps);
    }
    EXPECT_EQ(frametimes, (std::vector<std::int32_t>{2, 4, 6, 8, 10, 12, 14, 16, 18, 20}));
    EXPECT_EQ(steps, std::vector<std::int32_t>(10, 1));
}

}  // namespace

namespace {

// A sound device on the simulated clock: the music's callback through the live volume,
// called as a device that plays 1 % faster than the host's clock asks for each 2048-sample
// buffer, with the fixture's song (a row every six ticks).
struct SoundClock : FrameLoop {
    static constexpr double DEVICE_FAST = 1.01;
    static constexpr int BUFFER = 2048;
    std::unique_ptr<fixture::loaded_module> song;
    std::vector<std::uint8_t> stream = std::vector<std::uint8_t>(2 * BUFFER);
    int calls = 0;
    std::uint32_t first_call = 0;

    void SetUp() override
    {
        FrameLoop::SetUp();
        demo_reset();
        vek_open_pulled(MIX_RATE_16BIT);
        fixture::install_recording_device();
        song = std::make_unique<fixture::loaded_module>(fixture::module_file{});
        vek_start_pulled(VEK_TICKS_PER_SECOND);
        SDL_AudioSpec spec{};
        spec.freq = MIX_RATE_16BIT;
        spec.format = AUDIO_S16MSB;
        spec.channels = 1;
        spec.samples = BUFFER;
        spec.callback = mix_newhand;
        ASSERT_GE(audio_open(&spec, nullptr), 0) << SDL_GetError();
        ASSERT_TRUE(audio_device_clock());
        first_call = now;
    }
    void TearDown() override
    {
        SDL_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        demo_reset();
        FrameLoop::TearDown();
    }
    // The device's callbacks due by now, each late by late ms.
    void device(std::uint32_t late = 0)
    {
        for (;;) {
            const auto due = first_call + static_cast<std::uint32_t>(calls * 1000.0 * BUFFER /
                                                                      (MIX_RATE_16BIT * DEVICE_FAST));
            if (due + late > now)
                return;
            audio_play(nullptr, stream.data(), static_cast<int>(stream.size()));
            calls++;
        }
    }
    // Ticks of music the device has played by now, less the half buffer it holds queued.
    std::int32_t heard_ticks() const
    {
        const double samples = (now - first_call) * MIX_RATE_16BIT * DEVICE_FAST / 1000 - BUFFER / 2;
        return static_cast<std::int32_t>(std::floor(samples / vek_tick_samples(MIX_RATE_16BIT)));
    }
};

// The clock is the music heard, by the device's clock and not the host's: ten seconds
// of the host's are 505 ticks of the device's, less its queue; a callback that comes
// late does not move it back; the position drawn is the one heard with it.
TEST_F(SoundClock, FollowsTheMusicTheDevicePlays)
{
    device();
    frame_state s;
    frame_clock_start(s);
    std::int32_t last = 0;
    for (; now < first_call + 10000; now++) {
        device(calls == 100 ? 30 : 0);
        frame_clock_read(s);
        ASSERT_GE(s.frametime, last) << "at " << now;
        last = s.frametime;
        // Within a tick of the device's own count, its queue and the median's rounding.
        if (now > first_call + 1000) {
            ASSERT_NEAR(s.frametime, heard_ticks(), 1) << "at " << now;
        }
        if (s.frametime > 0 && s.frametime < 300) {
            ASSERT_EQ(s.heard_position, s.frametime / 6) << "at " << now;
        }
    }
    EXPECT_GE(s.frametime, 503);
}

// After the clock is set (a jump to 10 s), what the device still plays from before does
// not move it; the sound mixed since, once heard, carries it on from there. The delay
// setting holds the picture back by as much.
TEST_F(SoundClock, StandsAfterAJumpUntilItsSoundIsHeardAndWaitsForTheDelay)
{
    frame_state s;
    frame_clock_start(s);
    for (; now < first_call + 2000; now++)
        device();
    vek_record_moved(10000);
    frame_clock_set(s, 10000);
    // A device that stands meanwhile (paused) takes nothing: the clock holds there.
    now += 500;
    frame_clock_read(s);
    EXPECT_EQ(s.frametime, 500);
    first_call += 500;
    std::int32_t moved_at = 0;
    for (; now < first_call + 3000; now++) {
        device();
        frame_clock_read(s);
        if (s.frametime != 500 && moved_at == 0)
            moved_at = static_cast<std::int32_t>(now - first_call);
        ASSERT_GE(s.frametime, 500);
    }
    // Heard from the next buffer's first sample on, half a buffer after it was taken.
    EXPECT_GE(moved_at, 2000 + 20);
    EXPECT_LT(moved_at, 2000 + 46 + 23 + 20 + 5);
    const std::int32_t undelayed = s.frametime;
    audio_set_delay(200);
    frame_clock_read(s);
    EXPECT_EQ(s.frametime, undelayed - 10);
}

// Passes late by up to six ticks, each by one more than the one before: the frames passed
// over are drawn at the positions heard at their ticks, which the music's record gives.
TEST_F(SoundClock, FramesPassedOverTakeThePositionsOfTheirTicks)
{
    device();
    frame_state s;
    frame_clock_start(s);
    for (std::uint32_t late = 0; now < first_call + 5000; late = (late + 1) % 7) {
        now += 20 * (1 + late);
        device();
        frame_pass(s, nullptr);
    }
    ASSERT_GT(drawn.size(), 100u);
    for (std::size_t i = 0; i < drawn.size(); i++) {
        ASSERT_EQ(drawn[i].frametime, static_cast<std::int32_t>(2 * (i + 1)));
        ASSERT_EQ(drawn[i].position, drawn[i].frametime / 6) << "frame time " << drawn[i].frametime;
    }
}

}  // namespace

// K and J change the delay by ten milliseconds, each change one line on standard output.
TEST_F(FrameLoop, DelayKeysChangeTheAudioDelayInTenMillisecondSteps)
{
    audio_reset();
    events = {key(SDLK_k), key(SDLK_k), key(SDLK_k), key(SDLK_j)};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(frame_events());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "audio delay 10 ms\naudio delay 20 ms\naudio delay 30 ms\n"
                                                      "audio delay 20 ms\n");
    EXPECT_EQ(audio_delay(), 20);
    audio_set_delay(AUDIO_DELAY_MAX_MS + 1);
    EXPECT_EQ(audio_delay(), AUDIO_DELAY_MAX_MS);
    audio_reset();
}
