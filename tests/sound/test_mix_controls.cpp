// The mixer's control side: period to step, carry, offsets, main volume, the hand-over,
// and what out-of-range arguments must not do.
#include <gtest/gtest.h>

#include "tests/support/print.h"

#include <algorithm>

#include <ostream>

#include <array>
#include <cstring>
#include <vector>

#include "sound/sd_mix.h"
#include "tests/sound/mixer_fixture.h"

namespace {

// One period at one mixing rate, with the whole part and the 2^-32 fraction of the step it must
// give.
struct period_case { std::int32_t period, rate; std::uint32_t step, stepfrac; };
std::ostream& operator<<(std::ostream& o, const period_case& c) { return o << "period" << c.period << "_at" << c.rate; }

class PeriodToStep : public MixerTest, public ::testing::WithParamInterface<period_case> {};

TEST_P(PeriodToStep, StepAndFlag)
{
    const period_case& c = GetParam();
    sd_mix_init(c.rate);
    mix_selectchannel(3);
    // Preset step, fraction and flag to other values, so the test sees that each one is written.
    mix_channels[3].step = 77;
    mix_channels[3].stepfrac = 77;
    mix_channels[3].stepchanged = 0;
    mix_setamigaperiod(c.period);
    EXPECT_EQ(mix_channels[3].step, c.step);
    EXPECT_EQ(mix_channels[3].stepfrac, c.stepfrac);
    // The flag is set even for a zero or negative period, whose step is 0.
    EXPECT_EQ(mix_channels[3].stepchanged, 1);
}

// At 22050 the fraction is about twice the one at 44100; period 80 gives a step above 1, and 0 and
// -428 give no step at all.
INSTANTIATE_TEST_SUITE_P(Periods, PeriodToStep, ::testing::Values(
    period_case{428, 44100, 0, 807083520u}, period_case{428, 22050, 0, 1614167296u},
    period_case{80, 44100, 1, 22930688u}, period_case{0, 44100, 0, 0},
    period_case{-428, 44100, 0, 0}), printed_name{});

// A position and a step, each a whole part with a 2^-32 fraction, and the position expected after
// one long_addition.
struct carry_case { std::uint32_t pos, posfrac, step, stepfrac, newpos, newfrac; };
std::ostream& operator<<(std::ostream& o, const carry_case& c) { return o << c.pos << "+" << c.posfrac << "_by_" << c.step << "+" << c.stepfrac; }

class LongAddition : public ::testing::TestWithParam<carry_case> {};

TEST_P(LongAddition, CarriesOutOfTheFraction)
{
    carry_case c = GetParam();
    long_addition(&c.pos, &c.posfrac, &c.step, &c.stepfrac);
    EXPECT_EQ(c.pos, c.newpos);
    EXPECT_EQ(c.posfrac, c.newfrac);
}

// First case: 0x80000000 + 0x80000000 = 2^32, so the fraction becomes 0 and 1 carries into the
// whole part. Third case: 0xFFFFFFFF + 1 carries, giving 5 + 2 + 1 = 8.
INSTANTIATE_TEST_SUITE_P(Cases, LongAddition, ::testing::Values(
    carry_case{0, 0x80000000u, 0, 0x80000000u, 1, 0},             // carries
    carry_case{1, 0, 0, 0x80000000u, 1, 0x80000000u},             // then does not
    carry_case{5, 0xFFFFFFFFu, 2, 1, 8, 0},                       // step and carry together
    carry_case{7, 0x10u, 0, 0, 7, 0x10u},                          // step 0 stands still
    carry_case{0xFFFFFFFFu, 0xFFFFFFFFu, 0, 1, 0, 0}), printed_name{});            // wraps like 32-bit words

// Two half steps starting from one half: the first reaches 1.0 with a carry, and the second only
// reaches 1.5, so no carry is left over from the call before.
TEST_F(MixerTest, SecondAdvanceOfHalfStepsDoesNotCarry)
{
    std::uint32_t pos = 0, frac = 0x80000000u, step = 0, stepfrac = 0x80000000u;
    long_addition(&pos, &frac, &step, &stepfrac);
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(frac, 0u);
    long_addition(&pos, &frac, &step, &stepfrac);
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(frac, 0x80000000u);
}

// The offset asked for, and the position, loop flag and change flag expected afterwards.
struct offset_case { std::uint32_t offset; std::uint32_t pos; std::int32_t looped, poschanged; };
std::ostream& operator<<(std::ostream& o, const offset_case& c) { return o << "offset" << c.offset; }

class SetOffset : public MixerTest, public ::testing::WithParamInterface<offset_case> {};

// Sample of 100 bytes looping 10..50; the channel stands at 7 + 123/2^32.
TEST_P(SetOffset, MovesOnlyInsideTheSample)
{
    static std::int8_t bytes[128];
    const offset_case& c = GetParam();
    // Sample 2 has 100 bytes looping from 10 to 50; channel 0 is selected and given it before its
    // position is preset.
    mix_getsample(2, bytes, 100, 10, 50, 1);
    mix_selectchannel(0);
    mix_setsample(2);
    mix_channels[0].pos = 7;
    mix_channels[0].posfrac = 123;
    mix_channels[0].poschanged = 0;
    // An offset below the length moves the whole position, clears the fraction and sets
    // poschanged, while one at or past the length leaves both parts alone; in every case looping
    // stays on only while the offset is at most the loop end.
    mix_setoffset(c.offset);
    EXPECT_EQ(mix_channels[0].pos, c.pos);
    EXPECT_EQ(mix_channels[0].posfrac, c.poschanged ? 0u : 123u);
    EXPECT_EQ(mix_channels[0].looped, c.looped);
    EXPECT_EQ(mix_channels[0].poschanged, c.poschanged);
    mix_setsample(2);   // a new sample brings the loop back
    EXPECT_EQ(mix_channels[0].looped, 1);
}

INSTANTIATE_TEST_SUITE_P(Offsets, SetOffset, ::testing::Values(
    offset_case{100, 7, 0, 0},     // equal to the length: stays, but above the loop end
    offset_case{200, 7, 0, 0},
    offset_case{60, 60, 0, 1},     // above the loop end, inside the sample
    offset_case{50, 50, 1, 1},     // at the loop end still loops
    offset_case{0, 0, 1, 1}), printed_name{});

struct volume_case { std::int32_t in, stored; };
std::ostream& operator<<(std::ostream& o, const volume_case& c) { return o << c.in; }

class MainVolume : public MixerTest, public ::testing::WithParamInterface<volume_case> {};

TEST_P(MainVolume, LimitedTo252)
{
    // mix_setmainvolume limits its argument to 0..252: 300 is stored as 252 and -5 as 0.
    mix_setmainvolume(GetParam().in);
    EXPECT_EQ(mix_mainvolume, GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Values, MainVolume, ::testing::Values(
    volume_case{300, 252}, volume_case{252, 252}, volume_case{64, 64}, volume_case{0, 0}, volume_case{-5, 0}), printed_name{});

// Whether the control channel carries a new position, a new step, both or neither.
struct handover_case { bool newpos, newstep; };
std::ostream& operator<<(std::ostream& o, const handover_case& c) { return o << "pos" << c.newpos << "_step" << c.newstep; }

class HandOver : public MixerTest, public ::testing::WithParamInterface<handover_case> {};

// The working channel runs at 40 + 5/2^32 with step 2; the control channel has a new
// volume and whatever position and step the case sets.
TEST_P(HandOver, TakesPositionAndStepOnlyWhenSet)
{
    const handover_case& c = GetParam();
    // work is the channel that the mixing loops play, and control is the one the setters write,
    // for the same index.
    mix_channel* work = &mix_realchannels[1];
    mix_channel* control = &mix_channels[1];
    work->pos = 40;
    work->posfrac = 5;
    work->step = 2;
    work->stepfrac = 9;
    *control = mix_channel{};
    control->volume = 33;
    control->pos = 3;
    control->step = 1;
    control->stepfrac = 0x100;
    control->poschanged = c.newpos;
    control->stepchanged = c.newstep;
    // The hand-over always takes the volume, takes the position (with fraction 0) and the step
    // only when their flags are set, and clears both flags on the control side.
    mix_copychannel(work, control);
    EXPECT_EQ(work->volume, 33);
    EXPECT_EQ(work->pos, c.newpos ? 3u : 40u);
    EXPECT_EQ(work->posfrac, c.newpos ? 0u : 5u);
    EXPECT_EQ(work->step, c.newstep ? 1u : 2u);
    EXPECT_EQ(work->stepfrac, c.newstep ? 0x100u : 9u);
    EXPECT_EQ(control->poschanged, 0);
    EXPECT_EQ(control->stepchanged, 0);
}

INSTANTIATE_TEST_SUITE_P(Flags, HandOver, ::testing::Values(
    handover_case{false, false}, handover_case{true, false}, handover_case{false, true}, handover_case{true, true}), printed_name{});

TEST_F(MixerTest, LastOfTwoPositionWritesIsHandedOver)
{
    static std::int8_t bytes[64];
    // A non-looping 64-byte sample; both offsets are written to the control channel before any
    // mix.
    mix_getsample(1, bytes, 64, 0, 0, 0);
    mix_selectchannel(0);
    mix_setsample(1);
    mix_setoffset(10);
    mix_setoffset(20);
    std::uint8_t out[2];
    // A mix of zero samples still hands over, and the working channel ends at 20, the later of the
    // two offsets.
    sd_mix_mono(out, 0, 1);
    EXPECT_EQ(mix_realchannels[0].pos, 20u);
}

TEST_F(MixerTest, FirstMixAfterInitHandsOverPositionAndStepZero)
{
    for (auto& ch : mix_realchannels) {
        ch.pos = 99;
        ch.posfrac = 99;
        ch.step = 99;
        ch.stepfrac = 99;
    }
    // With all 32 channels active, the hand-over reaches every working channel.
    mix_activechannels = 32;
    // After init, the first mix copies position and step 0 and panning 127 over the preset 99s,
    // and leaves no change flag set.
    sd_mix_init(44100);
    std::uint8_t out[2];
    sd_mix_mono(out, 0, 1);   // n = 0 still hands over
    for (const auto& ch : mix_realchannels) {
        EXPECT_EQ(ch.pos, 0u);
        EXPECT_EQ(ch.posfrac, 0u);
        EXPECT_EQ(ch.step, 0u);
        EXPECT_EQ(ch.stepfrac, 0u);
        EXPECT_EQ(ch.panning, 127);
    }
    for (const auto& ch : mix_channels) {
        EXPECT_EQ(ch.poschanged, 0);
        EXPECT_EQ(ch.stepchanged, 0);
    }
}

TEST_F(MixerTest, SetFunctionsInstallsTheNineControls)
{
    sd_reset();   // every control empty
    // Fills the nine control entries of the table with the mixer's own functions.
    sd_mix_setfunctions();
    EXPECT_EQ(sd_getsample, &mix_getsample);
    EXPECT_EQ(sd_setactivechannels, &mix_setactivechannels);
    EXPECT_EQ(sd_selectchannel, &mix_selectchannel);
    EXPECT_EQ(sd_setsample, &mix_setsample);
    EXPECT_EQ(sd_setamigaperiod, &mix_setamigaperiod);
    EXPECT_EQ(sd_setvolume, &mix_setvolume);
    EXPECT_EQ(sd_setpanning, &mix_setpanning);
    EXPECT_EQ(sd_setoffset, &mix_setoffset);
    EXPECT_EQ(sd_setmainvolume, &mix_setmainvolume);
}

// Out-of-range arguments: every table must come out byte for byte as it went in.
TEST_F(MixerTest, OutOfRangeArgumentsWriteNothing)
{
    static std::int8_t bytes[16];
    // Byte copies of the sample and channel tables, taken before the calls and compared with
    // memcmp after them.
    std::vector<unsigned char> samples(sizeof mix_samples), channels(sizeof mix_channels);
    std::memcpy(samples.data(), mix_samples, sizeof mix_samples);
    std::memcpy(channels.data(), mix_channels, sizeof mix_channels);

    // With no channel selected, each setter returns without writing.
    mix_setsample(1);               // nothing selected yet
    mix_setamigaperiod(428);
    mix_setvolume(64);
    mix_setpanning(0);
    mix_setoffset(3);
    // Sample indices 32 and -1 fall outside 0..31 and are ignored, and so are channel indices 32
    // and -1, which leave curchan null.
    mix_getsample(32, bytes, 16, 0, 0, 0);
    mix_getsample(-1, bytes, 16, 0, 0, 0);
    mix_selectchannel(32);
    mix_selectchannel(-1);
    EXPECT_EQ(curchan, nullptr);
    mix_selectchannel(5);
    // Channel 5 is selected, but samples 32 and -7 don't exist, so the channel keeps its sample.
    mix_setsample(32);
    mix_setsample(-7);
    EXPECT_EQ(std::memcmp(samples.data(), mix_samples, sizeof mix_samples), 0);
    EXPECT_EQ(std::memcmp(channels.data(), mix_channels, sizeof mix_channels), 0);
    mix_selectchannel(40);          // deselects: the setters after it reach no channel
    EXPECT_EQ(curchan, nullptr);
    mix_setvolume(9);
    mix_setamigaperiod(113);
    EXPECT_EQ(std::memcmp(channels.data(), mix_channels, sizeof mix_channels), 0);

    // The active count is limited to 0..32: 40 gives 32 and -3 gives 0.
    mix_setactivechannels(40);
    EXPECT_EQ(mix_activechannels, 32);
    mix_setactivechannels(-3);
    EXPECT_EQ(mix_activechannels, 0);
}

// A sample whose loop and length run past the module block is held inside it, so that
// even the interpolating loops read only the block; inside the block nothing changes.
// The block is silent and the memory behind it loud, so a read past the block shows in
// the output even without a sanitizer.
TEST_F(MixerTest, SampleIsHeldInsideTheModuleBlock)
{
    constexpr std::size_t SPARE = 4096;
    // The block is 1000 + SPARE zero bytes, followed by 64 bytes of 0x7F outside it.
    std::vector<std::uint8_t> memory(1000 + SPARE + 64, 0x7F);
    std::fill_n(memory.begin(), 1000 + SPARE, 0);
    std::uint8_t* block = memory.data();
    mix_setblock(block, 1000 + SPARE);
    // The sample data start 900 bytes in, so room, the count of bytes from there to the block's
    // end, is 100 + SPARE.
    auto* data = reinterpret_cast<std::int8_t*>(block + 900);
    const std::uint32_t room = 100 + SPARE;

    // This sample fits, so its length and loop end are kept as given.
    mix_getsample(1, data, 50, 10, 40, 1);
    EXPECT_EQ(mix_samples[1].length, 50u);
    EXPECT_EQ(mix_samples[1].loopend, 40u);
    // This one runs far past the block, so its length, loop start and loop end are all limited to
    // room - 3, three bytes short of the block's end.
    mix_getsample(2, data, 200000, 150000, 180000, 1);
    EXPECT_EQ(mix_samples[2].length, room - 3);
    EXPECT_EQ(mix_samples[2].loopstart, room - 3);
    EXPECT_EQ(mix_samples[2].loopend, room - 3);

    for (std::int32_t interp : {0, 1}) {
        // Both the plain and the interpolating loops are checked.
        sd_mix_interpolation = interp;
        mix_setactivechannels(2);
        for (std::int32_t c = 0; c < 2; c++) {
            mix_selectchannel(c);
            mix_setsample(2);
            mix_setvolume(64);
            mix_setamigaperiod(113);
        }
        mix_selectchannel(1);
        mix_setoffset(0xFFFFu);   // beyond the limited loop end: plays out and parks
        std::vector<std::uint8_t> out(2 * 20000);
        for (int tick = 0; tick < 8; tick++) {
            // Eight mono ticks and one stereo tick of 40000 bytes each; a byte read past the block
            // would add 0x7F values into the sum and make some output nonzero.
            sd_mix_mono(out.data(), 20000, 1);
            EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<long>(out.size())) << "tick " << tick;
        }
        sd_mix_stereo(out.data(), 10000, 1);
        EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<long>(out.size()));
    }
    // Remove the block so later tests are not held to it.
    mix_setblock(nullptr, 0);
}

}  // namespace
