// The live volume between the music and the sound device: the device's bytes scaled by
// the level and the mute that the keys set, and the music's callback wrapped so that
// the device hears it through them.
#include "core/audio.h"
#include "core/controls.h"

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
