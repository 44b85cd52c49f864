// The video player on synthetic videos whose frames carry their own number: stepping,
// turning, wrapping, the triggers, the bit expansion and what it reads and writes.
#include "effects/video.h"

#include "effects/canvas_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// Forty bytes of eight pixels each give 320 pixels a row; video byte i of row y lands on canvas
// columns 8i..8i+7 of row y, so row 5, byte 3 is columns 24..31.
constexpr int ROW = 40;                 // bytes a video row
constexpr int SHOWN = 192 * ROW;        // bytes of a frame that are drawn
// Set bits draw white, so any of these rows reaching the canvas would show as 255 pixels.
constexpr std::uint8_t UNSEEN = 0xFF;   // rows 192..199 of every frame
// Neither 0 nor 255, so byte_at returns -1 on any pixel the player left unpainted, and untouched
// hidden bytes can be told apart from drawn ones.
constexpr std::uint8_t BACKGROUND = 0x77;

// Entry v must be the pointer draw_video reads for index v;
// EachIndexPlaysItsOwnVideoAndKeepsItsOwnPlace checks the order through each video's index byte.
std::uint8_t** const pointers[VIDEO_COUNT] = {&dd, &onnettomuus, &na_eka, &na_toka, &paa, &siunaus, &ukko};

// Frame n holds n in its first and last drawn bytes and the video's index in its
// second. The last frame ends where its drawn rows end, so a read of its rows
// 192..199 runs off the block (seen by the address sanitizer).
bytes synthetic_video(int v)
{
    const int len = video_length[v];
    // Every frame but the last is full size; the last keeps only its SHOWN bytes. The zero fill
    // makes every unmarked drawn byte eight black pixels.
    bytes d(static_cast<std::size_t>(len) * VIDEO_FRAME_BYTES - (VIDEO_FRAME_BYTES - SHOWN), 0);
    for (int n = 0; n < len; n++) {
        std::uint8_t* f = d.data() + static_cast<std::size_t>(n) * VIDEO_FRAME_BYTES;
        f[0] = static_cast<std::uint8_t>(n);
        f[1] = static_cast<std::uint8_t>(v);
        // A second marker at the far end lets a test see that the top and the bottom of the
        // picture came from the same frame.
        f[SHOWN - 1] = static_cast<std::uint8_t>(n);
        // The last frame has no rows 192..199 in the block, so it gets no fill.
        if (n < len - 1)
            std::fill(f + SHOWN, f + VIDEO_FRAME_BYTES, UNSEEN);
    }
    return d;
}

// The video byte that eight canvas pixels stand for; -1 if one is neither black nor white.
int byte_at(const std::uint8_t* pixels)
{
    // Bit j is pixel j, least significant leftmost: 0x5A (bits 1, 3, 4 and 6) reads from pixels
    // 0,255,0,255,255,0,255,0.
    int b = 0;
    for (int j = 0; j < 8; j++) {
        if (pixels[j] == 255)
            b |= 1 << j;
        else if (pixels[j] != 0)
            return -1;
    }
    return b;
}

// Swaps the synthetic videos in for the real pointers and puts those back afterwards. The resets
// on both sides keep one test's frames and directions out of the next.
struct VideoPlayer : ::testing::Test {
    std::array<std::uint8_t*, VIDEO_COUNT> saved{};
    // The fixture owns the buffers the swapped pointers aim into; TearDown restores the pointers
    // before these are freed. A write into them after SetUp is seen by the player.
    std::array<bytes, VIDEO_COUNT> videos;
    bytes canvas = bytes(CANVAS_BYTES, BACKGROUND);

    void SetUp() override
    {
        // Starts every video at frame 0, going forward, as IndexOutsideTheSevenDoesNothing
        // expects.
        video_reset();
        for (int v = 0; v < VIDEO_COUNT; v++) {
            // Saved before the pointer is overwritten, so TearDown can restore it.
            saved[v] = *pointers[v];
            videos[v] = synthetic_video(v);
            *pointers[v] = videos[v].data();
        }
    }
    void TearDown() override
    {
        for (int v = 0; v < VIDEO_COUNT; v++)
            *pointers[v] = saved[v];
        video_reset();
    }
    // Decodes video byte 0, the frame number, from the first eight canvas pixels.
    int shown_frame() const { return byte_at(canvas.data()); }
    // Decodes the frame's last drawn byte from the last eight shown pixels.
    int shown_frame_bottom() const { return byte_at(canvas.data() + CANVAS_SHOWN_BYTES - 8); }
    // Decodes video byte 1, the video index.
    int shown_video() const { return byte_at(canvas.data() + 8); }
};

struct step_case {
    const char* name;
    // Trigger 1 restarts, 2 reverses and 3 skips ahead, going by the case names; 0 and 9 leave the
    // step alone.
    int video, frame, dir, bounce, trigger, steps;
    int want_frame, want_dir;
};
std::ostream& operator<<(std::ostream& o, const step_case& c)
{
    return o << c.name << ": video " << c.video << " on frame " << c.frame << " dir " << c.dir << ", bounce "
             << c.bounce << " trigger " << c.trigger << " steps " << c.steps;
}

struct VideoStepping : VideoPlayer, ::testing::WithParamInterface<step_case> {};

TEST_P(VideoStepping, ShowsTheFrameItLandsOn)
{
    const step_case& c = GetParam();
    video_frame[c.video] = c.frame;
    video_dir[c.video] = c.dir;
    // Frame and direction are set directly, so one call shows the step from a known place.
    draw_video(canvas.data(), c.video, c.bounce, c.trigger, c.steps);
    EXPECT_EQ(video_frame[c.video], c.want_frame);
    EXPECT_EQ(video_dir[c.video], c.want_dir);
    EXPECT_EQ(shown_frame(), c.want_frame);
    EXPECT_EQ(shown_frame_bottom(), c.want_frame);
}

// Overshoot, traced: video 2 ends at frame 39, so 38 plus 3 would pass it. The step is taken
// backward from 38 instead, giving 35 and direction -1.
INSTANTIATE_TEST_SUITE_P(Frames, VideoStepping, ::testing::Values(
    step_case{"ForwardOneStep", 4, 12, 1, 1, 0, 1, 13, 1},
    step_case{"BackwardTwoSteps", 6, 12, -1, 1, 0, 2, 10, -1},
    step_case{"StepsZeroHoldsTheFrame", 1, 25, -1, 1, 0, 0, 25, -1},
    step_case{"LastFrameTurnsBack", 2, 39, 1, 1, 0, 1, 38, -1},
    step_case{"FirstFrameBackwardTurnsForward", 0, 0, -1, 1, 0, 1, 1, 1},
    step_case{"OvershootReflectsAboutTheStart", 2, 38, 1, 1, 0, 3, 35, -1},
    step_case{"WrapsWithoutBounce", 2, 39, 1, 0, 0, 1, 0, 1},
    step_case{"LongVideoWrapsWithoutBounce", 1, 78, 1, 0, 0, 3, 1, 1},
    step_case{"RestartWithStepsZeroShowsFrameZero", 3, 17, -1, 1, 1, 0, 0, 1},
    step_case{"RestartWithOneStepShowsFrameOne", 3, 17, -1, 1, 1, 1, 1, 1},
    step_case{"ReverseStepsBack", 4, 10, 1, 1, 2, 2, 8, -1},
    step_case{"SkipAheadGoesForward", 0, 30, -1, 1, 3, 1, 46, 1},
    step_case{"SkipAheadClampsThenTurns", 5, 30, 1, 1, 3, 1, 38, -1},
    step_case{"UnknownTriggerDoesNothing", 4, 12, 1, 1, 9, 1, 13, 1},
    // A stall of the frame loop: the step runs past both ends.
    step_case{"HugeStepTurnsAtEachEnd", 2, 39, 1, 1, 0, 1000, 25, 1},
    step_case{"HugeStepBackwardTurnsAtEachEnd", 0, 3, -1, 1, 0, 123456, 55, 1},
    step_case{"HugeStepWrapsAsOften", 2, 5, 1, 0, 0, 123456, 21, 1},
    step_case{"LargestStep", 1, 79, 1, 1, 0, INT_MAX, 24, 1},
    step_case{"LargestStepWrapping", 6, 7, -1, 0, 0, INT_MAX, 14, 1},
    step_case{"NegativeStepMovesAgainstTheDirection", 2, 5, 1, 1, 0, -2, 3, 1},
    step_case{"NegativeStepPastTheStart", 2, 1, 1, 1, 0, -3, 2, -1},
    step_case{"MostNegativeStep", 2, 20, 1, 1, 0, INT_MIN, 30, -1},
    step_case{"MostNegativeStepWrapping", 2, 7, 1, 0, 0, INT_MIN, 23, 1}),
    [](const ::testing::TestParamInfo<step_case>& i) { return std::string(i.param.name); });

TEST_F(VideoPlayer, FreshPlayerShowsFrameOneAfterOneStep)
{
    // The step comes before the draw, so a fresh player at frame 0 shows frame 1; the reset puts
    // it back at 0.
    draw_video(canvas.data(), 1, 1, 0, 1);
    EXPECT_EQ(shown_frame(), 1);
    draw_video(canvas.data(), 1, 1, 0, 1);
    EXPECT_EQ(shown_frame(), 2);
    video_reset();
    draw_video(canvas.data(), 1, 1, 0, 1);
    EXPECT_EQ(shown_frame(), 1);
}

TEST_F(VideoPlayer, BouncingVideoShowsEachEndOnce)
{
    std::vector<int> seen;
    video_frame[2] = 37;
    for (int i = 0; i < 4; i++) {
        draw_video(canvas.data(), 2, 1, 0, 1);
        seen.push_back(shown_frame());
    }
    // Frame 39 is shown once, then the direction turns, without a repeat at the end.
    EXPECT_EQ(seen, (std::vector<int>{38, 39, 38, 37}));
}

TEST_F(VideoPlayer, EachIndexPlaysItsOwnVideoAndKeepsItsOwnPlace)
{
    for (int v = 0; v < VIDEO_COUNT; v++) {
        // Video v is drawn v + 1 times, so every counter ending at v + 1 shows that each index
        // keeps its own place.
        for (int i = 0; i <= v; i++)
            draw_video(canvas.data(), v, 1, 0, 1);
        EXPECT_EQ(shown_video(), v);
    }
    for (int v = 0; v < VIDEO_COUNT; v++)
        EXPECT_EQ(video_frame[v], v + 1) << "video " << v;
}

TEST_F(VideoPlayer, IndexOutsideTheSevenDoesNothing)
{
    // Trigger 1 and five steps would visibly move a real video, so any change here would show.
    for (int v : {-1, VIDEO_COUNT, INT_MIN, INT_MAX})
        draw_video(canvas.data(), v, 1, 1, 5);
    EXPECT_EQ(canvas, bytes(CANVAS_BYTES, BACKGROUND));
    for (int v = 0; v < VIDEO_COUNT; v++) {
        EXPECT_EQ(video_frame[v], 0);
        EXPECT_EQ(video_dir[v], 1);
    }
}

TEST_F(VideoPlayer, VideoNotLoadedStepsWithoutDrawing)
{
    dd = nullptr;
    // With no data the frame still moves 0 to 3, but the canvas stays background.
    draw_video(canvas.data(), 0, 1, 0, 3);
    EXPECT_EQ(video_frame[0], 3);
    EXPECT_EQ(canvas, bytes(CANVAS_BYTES, BACKGROUND));
}

// The last frame of every synthetic video stops after its drawn rows; the other frames
// carry white in rows 192..199, which must reach neither the shown nor the hidden rows.
TEST_F(VideoPlayer, DrawsTheShownRowsOnly)
{
    // From frame 0, 20 steps land on frame 20, whose hidden rows are white; 19 more land on 39,
    // the truncated last frame.
    for (int steps : {20, 19}) {
        draw_video(canvas.data(), 2, 1, 0, steps);
        for (int i = 0; i < CANVAS_SHOWN_BYTES; i++)
            ASSERT_TRUE(canvas[i] == 0 || canvas[i] == 255) << "pixel " << i;
        for (int i = CANVAS_SHOWN_BYTES; i < CANVAS_BYTES; i++)
            ASSERT_EQ(canvas[i], BACKGROUND) << "hidden byte " << i;
        EXPECT_EQ(shown_frame_bottom(), shown_frame());
    }
    EXPECT_EQ(video_frame[2], 39);
}

struct pixel_case { const char* name; std::uint8_t byte; std::array<std::uint8_t, 8> pixels; };
std::ostream& operator<<(std::ostream& o, const pixel_case& c) { return o << c.name << " (byte " << +c.byte << ")"; }

struct VideoExpansion : VideoPlayer, ::testing::WithParamInterface<pixel_case> {};

// The byte sits at row 5, byte 3 of frame 0; its pixels are canvas columns 24..31 of row 5.
TEST_P(VideoExpansion, ByteBecomesEightPixelsLeastSignificantBitLeftmost)
{
    const pixel_case& c = GetParam();
    // Byte 3 of row 5 is clear of the markers in bytes 0, 1 and SHOWN-1; the fixture's pointer
    // sees this write.
    videos[4][5 * ROW + 3] = c.byte;
    // Zero steps draw frame 0 itself.
    draw_video(canvas.data(), 4, 1, 0, 0);
    const std::uint8_t* at = canvas.data() + 5 * CANVAS_W + 24;
    EXPECT_EQ((std::array<std::uint8_t, 8>{at[0], at[1], at[2], at[3], at[4], at[5], at[6], at[7]}), c.pixels);
    // Bytes 2 and 4 of the row are zero, so these pixels stay black unless the expansion spills
    // past its eight.
    EXPECT_EQ(at[-1], 0);
    EXPECT_EQ(at[8], 0);
}

INSTANTIATE_TEST_SUITE_P(Frames, VideoExpansion, ::testing::Values(
    pixel_case{"Clear", 0x00, {0, 0, 0, 0, 0, 0, 0, 0}},
    pixel_case{"LowBitLeftmost", 0x01, {255, 0, 0, 0, 0, 0, 0, 0}},
    pixel_case{"HighBitRightmost", 0x80, {0, 0, 0, 0, 0, 0, 0, 255}},
    pixel_case{"AllBits", 0xFF, {255, 255, 255, 255, 255, 255, 255, 255}},
    pixel_case{"Mixed", 0x5A, {0, 255, 0, 255, 255, 0, 255, 0}}),
    [](const ::testing::TestParamInfo<pixel_case>& i) { return std::string(i.param.name); });

TEST(VideoBittable, EntryIsTheEightPixelsOfItsByte)
{
    // Entry b is the eight pixels of byte b, read back here with the same decoder as the canvas.
    const std::uint8_t* t = make_bittable();
    for (int b = 0; b < 256; b++)
        ASSERT_EQ(byte_at(t + 8 * b), b) << "entry " << b;
}

}  // namespace
