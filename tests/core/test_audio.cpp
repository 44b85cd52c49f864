// The live volume between the music and the sound device: the device's bytes scaled by
// the level and the mute that the keys set, and the music's callback wrapped so that
// the device hears it through them; and the device's clock, fed a simulated device's
// callbacks on a simulated host clock.
#include "core/audio.h"
#include "core/controls.h"
#include "core/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// The live volume scales the device's output only: the show's own level leaves it as it
// is, each step down takes a tenth, and muted is silence in the device's format.
TEST(LiveVolume, ScalesTheOutputBytesByLevelAndMute)
{
    struct volume_case {
        const char* name;
        int steps_down;
        bool mute;
        std::int16_t in16;
        std::int16_t out16;
        std::uint8_t in8;
        std::uint8_t out8;
    };
    const volume_case cases[] = {
        {"TheShowsOwnLevel", 0, false, -32768, -32768, 0, 0},
        {"HalfWay", 5, false, 1001, 500, 228, 178},
        {"HalfWayNegative", 5, false, -1001, -500, 28, 78},
        {"NoLowerThanSilence", 20, false, 32767, 0, 255, 128},
        {"Muted", 0, true, 12345, 0, 3, 128},
    };
    for (const volume_case& c : cases) {
        SCOPED_TRACE(c.name);
        audio_reset();
        for (int i = 0; i < c.steps_down; i++) {
            EXPECT_TRUE(controls_key(SDLK_DOWN, frame_state{}));
        }
        if (c.mute) {
            EXPECT_TRUE(controls_key(SDLK_m, frame_state{}));
        }
        const auto u = static_cast<std::uint16_t>(c.in16);
        std::uint8_t bytes16[2] = {static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
        audio_scale_live(bytes16, 2, true);
        EXPECT_EQ(static_cast<std::int16_t>(bytes16[0] << 8 | bytes16[1]), c.out16);
        std::uint8_t byte8 = c.in8;
        audio_scale_live(&byte8, 1, false);
        EXPECT_EQ(byte8, c.out8);
    }
    // Up again to the show's level; M again to sound.
    audio_reset();
    audio_volume_step(-3);
    audio_toggle_mute();
    for (int i = 0; i < 5; i++)
        controls_key(SDLK_UP, frame_state{});
    controls_key(SDLK_m, frame_state{});
    EXPECT_EQ(audio_volume(), AUDIO_VOLUME_STEPS);
    EXPECT_FALSE(audio_muted());
    audio_reset();
}


// The music's callback, as the device was opened with it: bytes 0x20 and 0x00 in turn, and
// a count of its calls with the user data they came with.
int music_calls;
void* music_userdata;
void music_callback(void* userdata, Uint8* stream, int len)
{
    music_calls++;
    music_userdata = userdata;
    for (int i = 0; i < len; i++)
        stream[i] = i % 2 ? 0x00 : 0x20;   // 16-bit: 8192 each
}

// Wrapped, the device's callback is the live volume, which calls the music's callback with the
// device's buffer and user data and scales what it wrote, in the format the device plays.
TEST(LiveVolume, StandsBetweenTheMusicAndTheDevice)
{
    struct format_case {
        const char* name;
        Uint16 format;
        std::vector<std::uint8_t> heard;   // at 6 of 10 steps
    };
    const format_case cases[] = {
        // 8192 at six tenths: 4915
        {"SixteenBits", AUDIO_S16MSB, {0x13, 0x33, 0x13, 0x33}},
        // 96 and 128 below silence (128) at six tenths: 57 and 76 below
        {"EightBits", AUDIO_U8, {0x47, 0x34, 0x47, 0x34}},
    };
    int marker = 0;
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.name);
        audio_reset();
        audio_volume_step(-4);
        SDL_AudioSpec spec{};
        spec.format = c.format;
        spec.callback = music_callback;
        spec.userdata = &marker;
        audio_wrap(spec);
        ASSERT_NE(spec.callback, music_callback);
        music_calls = 0;
        std::vector<std::uint8_t> stream(4, 0xAA);
        spec.callback(spec.userdata, stream.data(), static_cast<int>(stream.size()));
        EXPECT_EQ(music_calls, 1);
        EXPECT_EQ(music_userdata, &marker);
        EXPECT_EQ(stream, c.heard);
    }
    audio_reset();
}


// A sound device on a simulated host clock, in milliseconds: it plays speed x 44100
// samples a host second, and asks for each 2048-sample buffer when it holds half a buffer
// (and the little more a sound server holds then) still to play, or later by what late
// says for that callback. A callback that comes after the device has played all it held
// (an underrun) starts it again: its first sample is heard that long after it.
struct sim_device {
    static constexpr int RATE = 44100;
    static constexpr int BUFFER = 2048;
    static constexpr double HALF_MS = 1000.0 * BUFFER / 2 / RATE + AUDIO_QUEUED_EARLIEST_US / 1000.0;
    double speed;
    std::function<double(int call)> late;
    std::int64_t taken = 0;
    int calls = 0;
    double anchor_sample = 0;   // this sample of the stream is heard at host ms anchor_ms
    double anchor_ms = 0;
    std::vector<std::uint8_t> stream = std::vector<std::uint8_t>(2 * BUFFER);

    double heard_ms(double sample) const { return anchor_ms + (sample - anchor_sample) * 1000 / (RATE * speed); }
    // The callback that is due by host time now, if any, taken.
    void run(std::uint32_t now)
    {
        const double due = heard_ms(static_cast<double>(taken)) - HALF_MS + late(calls);
        if (due > now)
            return;
        if (now > heard_ms(static_cast<double>(taken))) {
            anchor_sample = static_cast<double>(taken);
            anchor_ms = now + HALF_MS;
        }
        audio_play(nullptr, stream.data(), static_cast<int>(stream.size()));
        taken += BUFFER;
        calls++;
    }
    // The sample heard at host time now; false while the device has run dry.
    bool heard(std::uint32_t now, double& sample) const
    {
        sample = anchor_sample + (now - anchor_ms) * RATE * speed / 1000;
        return sample >= anchor_sample && sample < static_cast<double>(taken);
    }
};

std::uint32_t sim_now;
void silent_music(void*, Uint8* stream, int len) { std::fill(stream, stream + len, 0); }

// The clock is the sound the device plays, by its own clock, however late its callbacks
// come: the audio thread that waits for a processor calls back later, which says nothing
// about the device, so a late callback must not set the picture later. Each case runs a
// device for ten host seconds and compares the clock, every millisecond from one second
// after the start or after the device stood, with the sample the device plays then: within
// 1.5 ms (the host's clock counts whole milliseconds).
TEST(DeviceClock, FollowsTheDeviceNotItsLateCallbacks)
{
    struct clock_case {
        const char* name;
        double speed;
        std::function<double(int call)> late;   // ms a callback comes late
        int stood_at;                           // the callback after which the device stood, or -1
    };
    // Two callbacks of three late, by 4 to 24 ms: a busy machine.
    const auto busy = [](int call) { return call % 3 == 0 ? 0.0 : 4.0 + (call * 7) % 21; };
    const clock_case cases[] = {
        {"OnTime", 1.0, [](int) { return 0.0; }, -1},
        {"MostCallbacksLate", 1.0, busy, -1},
        {"FastSinkMostCallbacksLate", 1.005, busy, -1},
        {"SlowSinkMostCallbacksLate", 0.995, busy, -1},
        // 70 ms late: more than the half buffer it held, less than the pause taken for a stop.
        {"Underrun", 1.0, [](int call) { return call == 100 ? 70.0 : 0.0; }, 100},
        {"UnderrunMostCallbacksLate", 1.0, [&](int call) { return call == 100 ? 70.0 : busy(call); }, 100},
        // Paused for two seconds.
        {"Stopped", 1.0, [](int call) { return call == 100 ? 2000.0 : 0.0; }, 100},
    };
    const host_ops saved = host;
    host.getticks = [] { return sim_now; };
    for (const clock_case& c : cases) {
        SCOPED_TRACE(c.name);
        audio_reset();
        SDL_AudioSpec spec{};
        spec.freq = sim_device::RATE;
        spec.format = AUDIO_S16MSB;
        spec.samples = sim_device::BUFFER;
        spec.callback = silent_music;
        audio_wrap(spec);
        audio_clock_from(nullptr);
        sim_device d{c.speed, c.late};
        sim_now = 1000;
        d.anchor_ms = sim_now + sim_device::HALF_MS;
        double check_from = sim_now + 1000;
        double worst = 0;
        std::uint32_t worst_at = 0;
        for (; sim_now < 11000; sim_now++) {
            const int before = d.calls;
            d.run(sim_now);
            if (before == c.stood_at && d.calls > before)
                check_from = sim_now + 1000;
            double truth = 0;
            std::int64_t clock = 0;
            if (sim_now < check_from || !d.heard(sim_now, truth) || !audio_heard_sample(sim_now, clock))
                continue;
            const double error_ms = (static_cast<double>(clock) - truth) * 1000 / sim_device::RATE;
            if (std::abs(error_ms) > std::abs(worst)) {
                worst = error_ms;
                worst_at = sim_now;
            }
        }
        EXPECT_LE(std::abs(worst), 1.5) << "ms, at " << worst_at;
    }
    host = saved;
    audio_reset();
}

}  // namespace
