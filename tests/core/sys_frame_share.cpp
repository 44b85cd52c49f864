// The live show on a busy machine as a viewer sees it: the demo played through a
// PulseAudio server of the test's own (tests/av/av_run.sh) while tools/load.sh runs eight
// busy loops at normal priority beside it, every new picture it presented (the flip spy's
// log) looked up among the offline show's frames, and found beside its sound as recorded
// from the sink.
#include "core/canvas.h"
#include "core/offline.h"
#include "core/reset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/support/av_lead.h"
#include "tests/support/picture.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* SECONDS = "34";
constexpr int BUSY_LOOPS = 8;
// The share of new pictures that must be frames of the show. Falling behind, the loop
// brings the frames it passed over forward before it presents again: here every new
// picture of 34 s was the show's at load averages of 16 to 22, where the loop that skipped
// them showed 25 to 44 % of the show's frames.
constexpr double MIN_SHARE = 0.95;
// And in step with their sound, in ms of the picture's lead (av_run.sh's figures). A busy
// machine presents a picture later, never earlier, than the clock sets it: the median
// bounds how early the pictures come, and the earliest twentieth (the 95th percentile of
// the lead), whose passes the processor did not keep waiting, how late the clock sets them.
constexpr double MAX_MEDIAN_LEAD_MS = 12;
constexpr double MIN_EARLIEST_LEAD_MS = -50;

std::set<std::uint64_t> show_frames;

// The show's pictures offline, as far as the live run goes and ten seconds more.
void take_show_frames(std::uint32_t until_ms)
{
    static std::uint32_t until;
    until = until_ms;
    const fs::path old = fs::current_path();
    fs::current_path(DEMO_BINARY_DIR);   // the demo reads data/ below it
    demo_reset();
    show_frames.clear();
    EXPECT_EQ(offline_run({[](const offline_frame& f) {
                               show_frames.insert(picture_digest(f.pixels));
                               return f.ms < until;
                           },
                           nullptr, nullptr},
                          "frame-share-test"),
              0);
    demo_reset();
    fs::current_path(old);
}

TEST(FrameShare, UnderEightBusyLoopsTheNewPicturesAreTheShowsFrames)
{
    char dir_template[] = "/tmp/frame_share.XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const fs::path dir = dir_template;
    // The burners' ids in a file of the test's own: tools/load.sh ends them after the run.
    const run_result r = run_program({"/bin/bash", DEMO_SOURCE_DIR "/tools/load.sh", "-n", std::to_string(BUSY_LOOPS),
                                      "--", "/bin/bash", DEMO_SOURCE_DIR "/tests/av/av_run.sh", DEMO_BINARY_DIR,
                                      SECONDS},
                                     DEMO_BINARY_DIR,
                                     {{"LOAD_PIDS", (dir / "load.pids").string()}, {"AV_SYNC_KEEP", dir.string()}},
                                     PATIENCE_MS * 5);
    const std::string said = r.out + r.err;
    std::ifstream spy(dir / "spy.log");
    ASSERT_TRUE(spy) << "no pictures were logged: " << said;
    take_show_frames((std::atoi(SECONDS) + 10) * 1000);
    long long shown = 0;
    std::string digest_hex;
    int pictures = 0, of_the_show = 0;
    while (spy >> shown >> digest_hex) {
        pictures++;
        of_the_show += show_frames.count(std::strtoull(digest_hex.c_str(), nullptr, 16)) != 0 ? 1 : 0;
    }
    fs::remove_all(dir);
    ASSERT_GT(pictures, 100) << said;
    const double share = static_cast<double>(of_the_show) / pictures;
    std::printf("%d of %d new pictures are frames of the show (%.1f %%)\n%s", of_the_show, pictures, 100 * share,
                said.c_str());
    EXPECT_GE(share, MIN_SHARE) << of_the_show << " of " << pictures << "\n" << said;
    av_lead lead{};
    ASSERT_TRUE(read_av_lead(r.out, lead)) << said;
    EXPECT_LT(lead.median, MAX_MEDIAN_LEAD_MS) << said;
    EXPECT_GT(lead.earliest, MIN_EARLIEST_LEAD_MS) << said;
}

}  // namespace
