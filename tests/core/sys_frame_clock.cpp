// The frame clock as a listener hears it: the demo played through a sound server of the
// test's own with a null sink (PulseAudio, and PipeWire with its PulseAudio server, which
// the desktops of Debian 12 and 13 run), its monitor recorded and found in the show's
// soundtrack, and each picture the demo presented found among the show's frames
// (tests/av/av_run.sh, which starts and stops the servers, the recorder and the demo in a
// folder of its own).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/av_lead.h"
#include "tests/support/run.h"

namespace {

struct lead : av_lead {
    bool found;
    std::string out;
};

lead measure(const std::string& server, const std::string& seconds, const std::vector<std::string>& demo_args = {})
{
    std::vector<std::string> argv = {"/bin/bash", DEMO_SOURCE_DIR "/tests/av/av_run.sh", DEMO_BINARY_DIR, seconds};
    argv.insert(argv.end(), demo_args.begin(), demo_args.end());
    const run_result r = run_program(argv, DEMO_BINARY_DIR, {{"AV_SERVER", server}}, PATIENCE_MS * 5);
    lead l{};
    l.out = r.out + r.err;
    l.found = r.status == 0 && read_av_lead(r.out, l);
    return l;
}

// A sound server the demo plays through, and how much earlier than its sound the picture
// may come through it. PulseAudio tells SDL what it holds. PipeWire's PulseAudio server
// holds more than it says, up to two cycles of its graph, which no SDL call shows: through
// the test's own server (cycles of 512 samples, tests/support/pipewire_config.sh) the
// picture came 19 ms before its sound, with cycles of 1024 and 2048 samples 43 and 65 ms.
struct sound_server {
    const char* name;   // AV_SERVER of tests/av/av_run.sh; a server that is missing fails there
    double unseen_ms;   // what the server holds that the demo cannot see
};

void PrintTo(const sound_server& s, std::ostream* os) { *os << s.name; }

const sound_server SERVERS[] = {
    {"pulseaudio", 0},
    {"pipewire", 2 * 512 * 1000.0 / 44100},
};

// Half a minute of the show from its start. Quiet, through PulseAudio, the median lead is
// within a few milliseconds and the spread under ten. A busy machine draws and presents
// pictures later, never earlier: at a load of 15 on two cores, the median of 30 s came 70 ms
// late while the earliest pictures still came within 10 ms of their sound. So the median
// bounds how early the pictures come, and the earliest twentieth, which the processor did
// not keep waiting, how late the clock sets them. The spread, hundreds of milliseconds
// there, is the benchmark's figure (bench/av_sync.sh), not the test's. The clock that
// started with the first row mixed and ran on the host's clock showed the picture some
// 22 ms before its sound through PulseAudio, and earlier still as the sink's clock ran fast.
constexpr double MAX_MEDIAN_LEAD_MS = 12;
constexpr double MIN_EARLIEST_LEAD_MS = -50;

struct FrameClock : ::testing::TestWithParam<sound_server> {};

TEST_P(FrameClock, PictureKeepsToItsSoundAsHeardThroughASoundServer)
{
    const lead l = measure(GetParam().name, "30");
    ASSERT_TRUE(l.found) << l.out;
    EXPECT_LT(l.median, MAX_MEDIAN_LEAD_MS + GetParam().unseen_ms) << l.out;
    EXPECT_GT(l.earliest, MIN_EARLIEST_LEAD_MS) << l.out;
}

// The picture waits for sound that comes later than the device says: with the setting at
// 100 ms, it shows 100 ms after its sound leaves the sink. Half a minute, as above: the
// show's first seconds repeat many a picture, which cannot be placed, and on a busy
// machine, whose sound comes with gaps, ten seconds left a handful of pictures to measure.
TEST_P(FrameClock, AudioDelayHoldsThePictureBack)
{
    const lead l = measure(GetParam().name, "30", {"--audio-delay", "100"});
    ASSERT_TRUE(l.found) << l.out;
    EXPECT_LT(l.median, -100 + MAX_MEDIAN_LEAD_MS + GetParam().unseen_ms) << l.out;
    EXPECT_GT(l.earliest, -100 + MIN_EARLIEST_LEAD_MS) << l.out;
}

INSTANTIATE_TEST_SUITE_P(Server, FrameClock, ::testing::ValuesIn(SERVERS),
                         [](const ::testing::TestParamInfo<sound_server>& p) { return std::string(p.param.name); });

}  // namespace
