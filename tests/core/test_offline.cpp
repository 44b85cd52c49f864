// The demo's real start-up and frame loop on the offline platform: one presentation per
// 20-ms tick, a drawn frame every two, the surface as presentation writes it, and the
// soundtrack equal to the song rendered straight through the audio callback.
#include "base/stop.h"
#include "core/canvas.h"
#include "core/loader.h"
#include "core/offline.h"
#include "core/reset.h"
#include "music/cool_vek.h"

#include <gtest/gtest.h>

#include "tests/support/env.h"
#include "tests/support/files.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t TICK_SAMPLES = OFFLINE_RATE / 50;

// What the hooks saw, and when the test asks the show to end.
std::vector<offline_frame> frames;
std::vector<std::int16_t> sound;
std::int32_t stop_at_pass;       // the frame hook returns false here
std::int32_t signal_at_pass;     // a stop signal arrives here
std::int32_t end_at_frametime;   // the test scene ends the show here
bool pixels_ok;

// The greys the test scene paints the canvas with, one drawn frame after another, and the
// screen pixels of a canvas row and of the half-bright line below it under the linear ramp.
struct paint {
    std::uint8_t grey;
    std::uint32_t line, half;
};
constexpr paint PAINTS[] = {
    {200, 0xC8C8C8, 0x646464}, {255, 0xFFFFFF, 0x7F7F7F}, {1, 0x010101, 0}, {77, 0x4D4D4D, 0x262626}};
constexpr paint BLACK = {0, 0, 0};
const paint& paint_of(std::int32_t frametime) { return PAINTS[frametime / 2 % std::size(PAINTS)]; }

int test_scene(std::int32_t frametime, std::int32_t, std::int32_t)
{
    std::memset(buf, paint_of(frametime).grey, CANVAS_SHOWN_BYTES);
    return frametime >= end_at_frametime;
}

// The picture presentation writes for a canvas painted p.
bool surface_shows(const std::uint32_t* px, const paint& p)
{
    for (int y = 0; y < SCREEN_H; y++) {
        const bool band = y < SCREEN_BAND || y >= SCREEN_H - SCREEN_BAND;
        const std::uint32_t want = band ? 0 : (y - SCREEN_BAND) % 2 ? p.half : p.line;
        for (int x = 0; x < SCREEN_W; x += 7)
            if (px[y * SCREEN_W + x] != want)
                return false;
    }
    return true;
}

bool on_frame(const offline_frame& f)
{
    frames.push_back(f);
    // Before the first drawn frame the screen is black.
    pixels_ok = pixels_ok && surface_shows(f.pixels, f.position < 0 ? BLACK : paint_of(f.frametime));
    if (f.pass == signal_at_pass)
        stop_requested = 1;
    return f.pass != stop_at_pass;
}

void on_audio(const std::int16_t* s, std::int32_t n, std::int64_t first)
{
    EXPECT_EQ(first, static_cast<std::int64_t>(sound.size()));
    sound.insert(sound.end(), s, s + n);
}

// The song rendered straight through the audio callback as a tool without a device does
// it: a first pull of nothing starts the first tick, then one tick a pull. Also the music
// position after each pull.
struct straight_render {
    std::vector<std::int16_t> samples;
    std::vector<std::int32_t> positions;   // [k]: after k + 1 ticks have begun
};

straight_render render_straight(std::int32_t ticks)
{
    std::vector<std::uint8_t> module = read_file(DEMO_BINARY_DIR "/data/tehas2.mod");
    const std::size_t size = module.size();
    module.resize(size + LOAD_SPARE, 0);
    straight_render r;
    EXPECT_EQ(vek_play_pulled(module.data(), size, module.size(), OFFLINE_RATE, 50), 1);
    std::uint8_t bytes[2 * TICK_SAMPLES];
    mix_newhand(nullptr, bytes, 0);
    r.positions.push_back(vek_position());
    for (std::int32_t t = 0; t < ticks; t++) {
        mix_newhand(nullptr, bytes, sizeof bytes);
        for (std::int64_t i = 0; i < TICK_SAMPLES; i++)
            r.samples.push_back(static_cast<std::int16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]));
        r.positions.push_back(vek_position());
    }
    demo_reset();
    return r;
}

struct OfflineShow : ::testing::Test {
    fs::path old = fs::current_path();
    void SetUp() override
    {
        demo_reset();
        frames.clear();
        sound.clear();
        stop_at_pass = -1;
        signal_at_pass = -1;
        end_at_frametime = 1 << 30;
        pixels_ok = true;
        stop_requested = 0;
        fs::current_path(DEMO_BINARY_DIR);   // the demo reads data/ below it
    }
    void TearDown() override
    {
        fs::current_path(old);
        stop_requested = 0;
        demo_reset();
    }
    static int run() { return offline_run({.frame = on_frame, .audio = on_audio, .scene = test_scene}, "test"); }
};

TEST_F(OfflineShow, OnePresentationATickADrawnFrameEveryTwoAndTheSongsSound)
{
    constexpr std::int32_t PASSES = 250;
    const straight_render song = render_straight(PASSES + 1);
    demo_reset();
    stop_at_pass = PASSES - 1;
    ASSERT_EQ(run(), 0);

    ASSERT_EQ(frames.size(), static_cast<std::size_t>(PASSES));
    for (std::int32_t i = 0; i < PASSES; i++) {
        const offline_frame& f = frames[i];
        SCOPED_TRACE("pass " + std::to_string(i));
        EXPECT_EQ(f.pass, i);
        EXPECT_EQ(f.ms, 20u * i);
        EXPECT_EQ(f.sample_begin, TICK_SAMPLES * i);
        EXPECT_EQ(f.sample_end, TICK_SAMPLES * (i + 1));
        EXPECT_EQ(f.drawn, i >= 2 && i % 2 == 0);
        if (f.drawn) {
            EXPECT_EQ(f.frametime, i);
            EXPECT_EQ(f.video_steps, 1);
            EXPECT_EQ(f.position, song.positions[i]);
        }
    }
    EXPECT_EQ(frames[1].position, -1);
    EXPECT_TRUE(pixels_ok);

    // The pass after the stop still ran, so its tick's sound came too.
    ASSERT_EQ(sound.size(), static_cast<std::size_t>(TICK_SAMPLES * (PASSES + 1)));
    EXPECT_TRUE(sound == song.samples);
    bool audible = false;
    for (std::int16_t s : sound)
        audible |= s != 0;
    EXPECT_TRUE(audible);
}

// However the show ends, every presented frame's tick is in the soundtrack.
struct end_case {
    const char* name;
    std::int32_t end_at_frametime;
    std::int32_t stop_at_pass;
    std::int32_t signal_at_pass;
    std::size_t frames_handed;
    std::int64_t ticks_of_sound;
};
std::ostream& operator<<(std::ostream& o, const end_case& c) { return o << c.name; }
class OfflineEnd : public OfflineShow, public ::testing::WithParamInterface<end_case> {};

TEST_P(OfflineEnd, SoundCoversEveryPresentedTick)
{
    end_at_frametime = GetParam().end_at_frametime;
    stop_at_pass = GetParam().stop_at_pass;
    signal_at_pass = GetParam().signal_at_pass;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(frames.size(), GetParam().frames_handed);
    EXPECT_EQ(static_cast<std::int64_t>(sound.size()), TICK_SAMPLES * GetParam().ticks_of_sound);
    EXPECT_TRUE(pixels_ok);
}

INSTANTIATE_TEST_SUITE_P(Ways, OfflineEnd, ::testing::Values(
    end_case{"scene_ends_on_its_last_frame", 40, -1, -1, 41, 41},
    end_case{"frame_hook_ends_after_one_more_pass", 1 << 30, 25, -1, 26, 27},
    end_case{"stop_signal_ends_after_one_more_pass", 1 << 30, -1, 7, 9, 9}),
    [](const auto& info) { return std::string(info.param.name); });

// A show leaves the signal actions of its host as it found them, whatever they were:
// a handler of the host's own, an ignored signal, the defaults.
TEST_F(OfflineShow, LeavesTheHostsSignalActionsAsItFoundThem)
{
    constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    struct sigaction original[std::size(SIGNALS)];
    struct sigaction own{};
    own.sa_handler = [](int) {};
    sigemptyset(&own.sa_mask);
    sigaddset(&own.sa_mask, SIGUSR1);
    own.sa_flags = SA_RESTART;
    ASSERT_EQ(sigaction(SIGINT, &own, &original[0]), 0);
    ASSERT_NE(std::signal(SIGTERM, SIG_IGN), SIG_ERR);
    // Each action set once through the C library, which adds its own restorer flag to
    // whatever it installs, so that the flags compare equal however they were set before.
    struct sigaction before[std::size(SIGNALS)];
    for (std::size_t i = 0; i < std::size(SIGNALS); i++) {
        sigaction(SIGNALS[i], nullptr, &before[i]);
        sigaction(SIGNALS[i], &before[i], nullptr);
        sigaction(SIGNALS[i], nullptr, &before[i]);
    }
    const host_ops found = host;

    stop_at_pass = 3;
    ASSERT_EQ(run(), 0);

    for (std::size_t i = 0; i < std::size(SIGNALS); i++) {
        SCOPED_TRACE(strsignal(SIGNALS[i]));
        struct sigaction after{};
        sigaction(SIGNALS[i], nullptr, &after);
        EXPECT_EQ(after.sa_handler, before[i].sa_handler);
        EXPECT_EQ(after.sa_flags, before[i].sa_flags);
        for (int s = 1; s < NSIG; s++)
            EXPECT_EQ(sigismember(&after.sa_mask, s), sigismember(&before[i].sa_mask, s)) << "mask signal " << s;
    }
    EXPECT_EQ(std::memcmp(&host, &found, sizeof found), 0);
    sigaction(SIGINT, &original[0], nullptr);
    std::signal(SIGTERM, SIG_DFL);
}

// After a show Ctrl-C still ends the process that ran it.
TEST_F(OfflineShow, InterruptEndsTheHostAfterAShow)
{
    EXPECT_EXIT(
        {
            std::signal(SIGINT, SIG_DFL);
            stop_at_pass = 3;
            run();
            std::raise(SIGINT);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

TEST_F(OfflineShow, MissingDataFailsBeforeAnyFrame)
{
    fs::path empty = fs::temp_directory_path() / ("offline-" + std::to_string(getpid()));
    fs::create_directories(empty);
    // The one place looked in, so that the build's data beside the test program is not found.
    const saved_env data_env("QUENDAL_DATA");
    setenv("QUENDAL_DATA", empty.c_str(), 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Problem loading datas\n");
    EXPECT_NE(testing::internal::GetCapturedStderr().find(": holds none of the eleven data files"), std::string::npos);
    EXPECT_TRUE(frames.empty());
    EXPECT_TRUE(sound.empty());
    fs::remove_all(empty);
}

}  // namespace
