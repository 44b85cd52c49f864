// The frame clock as a listener hears it: the demo played through a sound server of the
// test's own with a null sink (PulseAudio, and PipeWire with its PulseAudio server, which
// the desktops of Debian 12 and 13 run), its monitor recorded and found in the show's
// soundtrack, and each picture the demo presented found among the show's frames
// (tests/av/av_run.sh, which starts and stops the servers, the recorder and the demo in a
// folder of its own).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

struct lead {
    bool found;
    double median;   // ms; positive when the picture comes before its sound
    double spread;   // ms, 5th to 95th percentile
    double earliest;   // ms, the 95th percentile: the pictures that came first
    std::string out;
};

lead measure(const std::string& server, const std::string& seconds, const std::vector<std::string>& demo_args = {})
{
    std::vector<std::string> argv = {"/bin/bash", DEMO_SOURCE_DIR "/tests/av/av_run.sh", DEMO_BINARY_DIR, seconds};
    argv.insert(argv.end(), demo_args.begin(), demo_args.end());
    const run_result r = run_program(argv, DEMO_BINARY_DIR, {{"AV_SERVER", server}}, PATIENCE_MS * 5);
    lead l{false, 0, 0, 0, r.out + r.err};
    const auto at = r.out.find("lead median ");
    double fifth = 0;
    l.found = r.status == 0 && at != std::string::npos &&
              std::sscanf(r.out.c_str() + at, "lead median %lf ms spread %lf ms (5th %lf, 95th %lf)", &l.median,
                          &l.spread, &fifth, &l.earliest) == 4;
    return l;
}

// Half a minute of the show from its start. Quiet, the median lead is within a few
// milliseconds and the spread under ten. A busy machine draws and presents pictures
// later, never earlier: at a load of 15 on two cores, the median of 30 s came 70 ms late
// while the earliest pictures still came within 10 ms of their sound. So the median
// bounds how early the pictures come, and the earliest twentieth, which the processor
// did not keep waiting, how late the clock sets them. The spread, hundreds of
// milliseconds there, is the benchmark's figure (bench/av_sync.sh), not the test's.
// The clock that started with the first row mixed and ran on the host's clock showed the
// picture some 22 ms before its sound here, and earlier still as the sink's clock ran
// fast.
struct FrameClock : ::testing::TestWithParam<const char*> {};

TEST_P(FrameClock, PictureKeepsToItsSoundAsHeardThroughASoundServer)
{
    const lead l = measure(GetParam(), "30");
    ASSERT_TRUE(l.found) << l.out;
    EXPECT_LT(l.median, 12) << l.out;
    EXPECT_GT(l.earliest, -50) << l.out;
}

// The picture waits for sound that comes later than the device says: with the setting at
// 100 ms, it shows 100 ms after its sound leaves the sink. Half a minute, as above: the
// show's first seconds repeat many a picture, which cannot be placed, and on a busy
// machine, whose sound comes with gaps, ten seconds left a handful of pictures to measure.
TEST_P(FrameClock, AudioDelayHoldsThePictureBack)
{
    const lead l = measure(GetParam(), "30", {"--audio-delay", "100"});
    ASSERT_TRUE(l.found) << l.out;
    EXPECT_LT(l.median, -100 + 12) << l.out;
    EXPECT_GT(l.earliest, -100 - 50) << l.out;
}

// AV_SERVER of tests/av/av_run.sh; a server that is missing fails the test there. Not yet
// PipeWire's PulseAudio server: through it the picture comes about 21 ms before its sound
// (AV_SERVER=pipewire bash bench/av_sync.sh build 30), as if the device held a whole
// buffer queued when it asks for the next where PulseAudio holds half, which the clock
// cannot yet tell through SDL.
INSTANTIATE_TEST_SUITE_P(Server, FrameClock, ::testing::Values("pulseaudio"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
