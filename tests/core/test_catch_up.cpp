// The frame loop fallen behind, on the show itself: the real start-up's data, effects and
// song, a sound device on a simulated clock, and passes that come late by one tick to a
// second, in the fire scenes and across a scene change. Every picture it presents is the
// offline show's frame at the same frame time, and it draws every one of the show's frames.
#include "core/audio.h"
#include "core/canvas.h"
#include "core/frame.h"
#include "core/offline.h"
#include "core/reset.h"
#include "core/scene.h"
#include "core/startup.h"
#include "music/cool_vek.h"

#include <gtest/gtest.h>

#include "tests/support/picture.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The show runs to here in both runs: past the fire under the gears.
constexpr std::int32_t UNTIL_POSITION = 2040;

struct show_frame {
    std::int32_t position;
    std::uint64_t digest;
};
std::map<std::int32_t, show_frame> show;   // the offline show's drawn frames by frame time

// Passes late from a position on: where, by how many ticks, and how long each frame then
// takes to draw (a slow machine: a second behind takes several passes to catch up).
struct late_case {
    const char* name;
    std::int32_t from;
    std::int32_t late_ticks;
    std::uint32_t draw_ms;
};
const late_case LATE_CASES[] = {
    {"OneTickInTheEngine", 300, 1, 1},
    {"OneTickInTheEngineFire", 560, 1, 1},
    {"TwoTicksInTheEngineFire", 566, 2, 1},
    {"ThreeTicksInTheEngineFire", 600, 3, 1},
    {"SevenTicksAcrossTheHandScene", scenes[3].first - 2, 7, 1},
    {"OneTickInThePlasmaFire", 1100, 1, 1},
    {"FiveTicksInThePlasmaFire", 1110, 5, 1},
    {"FourTicksAcrossTheBallScene", scenes[5].first - 1, 4, 1},
    {"OneTickUnderTheGears", 2004, 1, 1},
    {"ASecondUnderTheGearsOnASlowMachine", 2010, 50, 9},
};

// The simulated world: the host's clock, the device that plays on it, the late script
// and what the loop presented.
constexpr int BUFFER = 2048;
constexpr std::int64_t LATENCY_US = 30000;   // from a buffer's request to its first sample heard
std::uint32_t now;
std::uint32_t device_start;
int device_calls;
std::vector<std::uint8_t> stream(2 * BUFFER);
const frame_state* loop;
std::size_t next_late;
std::uint32_t draw_ms;
int passes, presented, wrong, behind_passes;
std::string first_wrong;
std::vector<std::int32_t> drawn;

// The device asks for each buffer on time, as its own thread would.
void play_device()
{
    for (;;) {
        const auto due = device_start + static_cast<std::uint32_t>(std::int64_t{device_calls} * BUFFER * 1000 /
                                                                   MIX_RATE_16BIT);
        if (due > now)
            return;
        audio_play(nullptr, stream.data(), static_cast<int>(stream.size()));
        device_calls++;
    }
}

void advance(std::uint32_t ms)
{
    now += ms;
    play_device();
}

std::int64_t heard_us(std::int32_t)
{
    return std::int64_t{device_start} * 1000 + audio_next_sample() * 1000000 / MIX_RATE_16BIT + LATENCY_US;
}

std::uint32_t sim_ticks() { return now; }

// The next wait comes late once the show has drawn the next case's position.
void sim_delay(std::uint32_t ms)
{
    std::uint32_t late = 0;
    if (next_late < std::size(LATE_CASES) && loop->position >= LATE_CASES[next_late].from) {
        late = static_cast<std::uint32_t>(LATE_CASES[next_late].late_ticks) * VEK_TICK_MS;
        draw_ms = LATE_CASES[next_late].draw_ms;
        next_late++;
    }
    advance(ms + late);
}

int sim_poll(SDL_Event*)
{
    passes++;
    return 0;
}

int sim_scene(std::int32_t frametime, std::int32_t position, std::int32_t video_steps)
{
    drawn.push_back(frametime);
    const int end = scene_step(frametime, position, video_steps);
    advance(draw_ms);
    return end;
}

void sim_present(SDL_Surface*)
{
    static std::vector<std::uint32_t> pixels(SCREEN_W * SCREEN_H);
    present_pixels(pixels.data(), SCREEN_W * 4);
    presented++;
    const auto f = show.find(loop->last_frametime);
    if (f == show.end() || f->second.position != loop->position || f->second.digest != picture_digest(pixels.data())) {
        if (wrong++ == 0)
            first_wrong = "frame time " + std::to_string(loop->last_frametime) + ", position " +
                          std::to_string(loop->position) +
                          (f == show.end() ? ": no frame of the show" : ": not the show's picture");
    }
}

class CatchUp : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        old_dir = fs::current_path();
        fs::current_path(DEMO_BINARY_DIR);   // the demo reads data/ below it
        demo_reset();
        show.clear();
        ASSERT_EQ(offline_run({[](const offline_frame& f) {
                                   // Every picture, the black ones before the first frame too.
                                   show[f.frametime] = {f.position, picture_digest(f.pixels)};
                                   return f.position < UNTIL_POSITION + 10;   // a frame or two past where the live run stops
                               },
                               nullptr, nullptr},
                              "catch-up-test"),
                  0);
    }
    static void TearDownTestSuite()
    {
        demo_reset();
        fs::current_path(old_dir);
    }
    void TearDown() override
    {
        host = saved;
        demo_reset();
    }
    static fs::path old_dir;
    host_ops saved = host;
};
fs::path CatchUp::old_dir;

// The start-up as the desktop's, its device and clock simulated: the data, the effects'
// tables, the song and the palette; the music's clock starts with the device's first
// buffer.
void start_on_simulated_device()
{
    demo_reset();
    host.getticks = sim_ticks;
    host.delay = sim_delay;
    host.pollevent = sim_poll;
    host.present = sim_present;
    host.position = vek_position;
    host.scene = sim_scene;
    ASSERT_TRUE(demo_prepare());
    vek_open_pulled(MIX_RATE_16BIT);
    ASSERT_TRUE(demo_load_music());
    burnpalette(1, 0);
    vek_start_pulled(VEK_TICKS_PER_SECOND);
    SDL_AudioSpec spec{};
    spec.freq = MIX_RATE_16BIT;
    spec.format = AUDIO_S16MSB;
    spec.channels = 1;
    spec.samples = BUFFER;
    spec.callback = mix_newhand;
    audio_wrap(spec);
    audio_clock_from(heard_us);
    now = device_start = 1000;
    device_calls = 0;
    play_device();
}

TEST_F(CatchUp, LatePassesPresentOnlyTheShowsFrames)
{
    start_on_simulated_device();
    ASSERT_TRUE(music_started());
    frame_state s;
    loop = &s;
    next_late = 0;
    draw_ms = 0;
    passes = presented = wrong = behind_passes = 0;
    first_wrong.clear();
    drawn.clear();
    frame_clock_start(s);
    while (!s.quit && s.position < UNTIL_POSITION) {
        frame_pass(s, nullptr);
        behind_passes += s.behind ? 1 : 0;
        frame_pace(s);
    }
    EXPECT_EQ(next_late, std::size(LATE_CASES)) << "the show ended before every late pass came";
    EXPECT_GT(presented, 4000);
    EXPECT_EQ(wrong, 0) << "of " << presented << " pictures; the first at " << first_wrong;
    // A second behind on the slow machine takes more than a pass to catch up.
    EXPECT_GT(behind_passes, 2);
    // Every frame of the show on the way, once each, in its order.
    std::vector<std::int32_t> show_times;
    for (const auto& [t, f] : show)
        if (t > 0 && t <= s.last_frametime)
            show_times.push_back(t);
    EXPECT_EQ(drawn, show_times);
}

}  // namespace
