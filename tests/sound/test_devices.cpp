// The two devices: what registration puts into the table, the audio format asked of
// SDL, and a failed open.
#include <gtest/gtest.h>

#include "tests/support/env.h"
#include "tests/support/print.h"

#include <ostream>

#include <SDL/SDL.h>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sound/sd.h"
#include "sound/sd_dsp16.h"
#include "sound/sd_mix.h"
#include "sound/sd_ns.h"

namespace {

// True only when all fourteen operation pointers of the table are null; the tests use it to show
// that a reset or a failed open leaves no operation behind.
bool table_empty()
{
    return !sd_init && !sd_start && !sd_stop && !sd_shutdown && !sd_secondhand && !sd_getsample &&
           !sd_setactivechannels && !sd_selectchannel && !sd_setsample && !sd_setamigaperiod && !sd_setvolume &&
           !sd_setpanning && !sd_setoffset && !sd_setmainvolume;
}

// The samples' source handed to the registration; SDL never calls it while paused.
void source(void*, Uint8*, int) {}

// What the device asked SDL for on its last open, copied by fake_open so the tests can check every
// field of it.
SDL_AudioSpec asked;
// Value fake_open returns: 0 lets the open succeed and -1 makes it fail; SetUp puts it back to 0
// before each test.
int open_result;
// Stands in for SDL's opener: it records the desired spec, checks that no obtained spec is passed,
// and returns open_result.
int fake_open(SDL_AudioSpec* desired, SDL_AudioSpec* obtained)
{
    asked = *desired;
    EXPECT_EQ(obtained, nullptr);
    return open_result;
}

struct Devices : ::testing::Test {
    void SetUp() override
    {
        sd_reset();
        // Every test starts with the fake opener, so no sound device is opened unless a test puts
        // SDL_OpenAudio back itself.
        dsp16_openaudio = fake_open;
        open_result = 0;
    }
    void TearDown() override
    {
        // Restore the real opener and empty the table; sd_mix_init(44100) resets the mixer rate,
        // which AskedFormat's sd_init changes to the device's rate.
        dsp16_openaudio = SDL_OpenAudio;
        sd_reset();
        sd_mix_init(44100);
    }
};

TEST_F(Devices, NoSoundRegistersEverythingTheSongNeeds)
{
    EXPECT_EQ(sd_ns_init(), 1);
    EXPECT_EQ(sd_init, &ns_init);
    for (auto op : {sd_start, sd_stop, sd_shutdown, sd_secondhand})
        EXPECT_EQ(op, &ns_dummyfunction);
    EXPECT_EQ(sd_getsample, &mix_getsample);
    EXPECT_EQ(sd_setmainvolume, &mix_setmainvolume);
    EXPECT_STREQ(sd_devicename, "Super Tovu NoSound Device 2.0c");
    EXPECT_STREQ(sd_errorstr, "");
    // the song's calls all land in the mixer's control channels
    static std::int8_t bytes[16];
    // These calls go through the table, so they reach the mixer: sample 1 of 16 bytes is set on
    // channel 2 with volume 40.
    sd_init();
    sd_getsample(1, bytes, 16, 0, 0, 0);
    sd_setactivechannels(4);
    sd_selectchannel(2);
    sd_setsample(1);
    sd_setvolume(40);
    sd_setamigaperiod(428);
    EXPECT_EQ(mix_channels[2].volume, 40);
    EXPECT_EQ(mix_channels[2].data, bytes);

    // The table's reset forgets the device: every operation and both texts.
    sd_errorstr = "earlier failure";
    // The reset clears an error text set beforehand as well.
    sd_reset();
    EXPECT_TRUE(table_empty());
    EXPECT_STREQ(sd_devicename, "");
    EXPECT_STREQ(sd_errorstr, "");
}

struct format_case { std::int32_t rate; Uint16 format; };
// Names each case by its rate, e.g. 44100Hz.
std::ostream& operator<<(std::ostream& o, const format_case& c) { return o << c.rate << "Hz"; }

class AskedFormat : public Devices, public ::testing::WithParamInterface<format_case> {};

TEST_P(AskedFormat, MonoTwoThousandSamplesPaused)
{
    const format_case& c = GetParam();
    ASSERT_EQ(sd_dsp16_init(c.rate, source), 1);
    EXPECT_EQ(asked.freq, c.rate);
    EXPECT_EQ(asked.format, c.format);
    EXPECT_EQ(asked.channels, 1);
    EXPECT_EQ(asked.samples, 2048);
    EXPECT_EQ(asked.callback, &source);
    EXPECT_EQ(asked.userdata, nullptr);
    // silence and size are left at 0 for SDL to fill in.
    EXPECT_EQ(asked.silence, 0);
    EXPECT_EQ(asked.size, 0u);
    EXPECT_EQ(basefreq, c.rate);
    EXPECT_EQ(sd_init, &dsp16_init);
    EXPECT_EQ(sd_start, &dsp16_start);
    EXPECT_EQ(sd_stop, &dsp16_stop);
    EXPECT_EQ(sd_shutdown, &dsp16_shutdown);
    EXPECT_EQ(sd_secondhand, &dsp16_dummyfunction);
    EXPECT_EQ(sd_setactivechannels, &mix_setactivechannels);
    EXPECT_STREQ(sd_devicename, "SDL audio");
    EXPECT_STREQ(sd_errorstr, "");
    sd_init();   // the mixer now runs at the device's rate
    EXPECT_EQ(sd_mix_rate, c.rate);
}

// The two rates of 44100 and above ask for one format, and the two below it ask for another.
INSTANTIATE_TEST_SUITE_P(Rates, AskedFormat, ::testing::Values(
    format_case{44100, 0x9010}, format_case{44099, 0x0008}, format_case{22050, 0x0008}, format_case{48000, 0x9010}), printed_name{});

TEST_F(Devices, RefusedFormatLeavesTheTableEmpty)
{
    open_result = -1;
    EXPECT_EQ(sd_dsp16_init(44100, source), 0);
    EXPECT_TRUE(table_empty());
    EXPECT_STREQ(sd_errorstr, "SDL audio error");
    EXPECT_STREQ(sd_devicename, "");
}

// Through SDL itself: the dummy driver opens, a driver that does not exist fails.
TEST_F(Devices, RealOpenWithDummyAndMissingDriver)
{
    dsp16_openaudio = SDL_OpenAudio;
    const saved_env driver("SDL_AUDIODRIVER");

    // With the audio subsystem shut, the open has to start it again, and it takes the driver named
    // by SDL_AUDIODRIVER.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    EXPECT_EQ(sd_dsp16_init(44100, source), 0);
    EXPECT_TRUE(table_empty());
    EXPECT_STREQ(sd_errorstr, "SDL audio error");
    EXPECT_STREQ(sd_devicename, "");

    // Empty the table before the second open, so the checks below see only what that open
    // registers.
    sd_reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    EXPECT_EQ(sd_dsp16_init(44100, source), 1);
    EXPECT_STREQ(sd_errorstr, "");
    EXPECT_STREQ(sd_devicename, "SDL audio");
    // The device opens paused; sd_shutdown closes it, which SDL reports as stopped.
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);
    sd_shutdown();
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
