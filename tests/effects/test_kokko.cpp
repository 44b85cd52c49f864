// The fire filter: blend tables, the blend and its feedback over repeated frames, and
// the turning zoom against a per-pixel closed form, inside and far outside the steps
// and angles the scenes use.
#include "effects/kokko.h"

#include <gtest/gtest.h>

#include "tests/support/print.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "effects/canvas_layout.h"

namespace {

using bytes = std::vector<std::uint8_t>;

struct blend_case {
    std::string name;
    const std::uint8_t* table;
    int old_value, new_value, result;
};
std::ostream& operator<<(std::ostream& o, const blend_case& c)
{
    return o << c.name << ": old " << c.old_value << " new " << c.new_value;
}

class KokkoTable : public ::testing::TestWithParam<blend_case> {
protected:
    void SetUp() override { init_filter(); }
};

TEST_P(KokkoTable, Entry)
{
    const blend_case& c = GetParam();
    EXPECT_EQ(c.table[c.old_value * 256 + c.new_value], c.result);
}

INSTANTIATE_TEST_SUITE_P(Blends, KokkoTable, ::testing::Values(
    blend_case{"GlowClipsAt255", kerto_taulu1, 255, 255, 255},
    blend_case{"GlowTakesAFifthOfTheNew", kerto_taulu1, 0, 100, 20},
    blend_case{"GlowKeepsNineTenthsOfTheOld", kerto_taulu1, 255, 0, 229},
    blend_case{"GlowHoldsTwiceTheNew", kerto_taulu1, 200, 100, 200},
    blend_case{"GlowHoldsBelowTwiceTheNew", kerto_taulu1, 191, 100, 191},
    blend_case{"HalfAndHalfTopsOutBelowTheClip", kerto_taulu2, 255, 255, 254},
    blend_case{"HalfAndHalfTruncatesEachHalf", kerto_taulu2, 1, 1, 0},
    blend_case{"TrailTakesATenthOfTheNew", kerto_taulu3, 100, 50, 95},
    blend_case{"TrailTopsOutBelowTheClip", kerto_taulu3, 255, 255, 254}),
    [](const ::testing::TestParamInfo<blend_case>& i) { return i.param.name; });

TEST_F(KokkoTable, HalfAndHalfNeverClipsAndRowOffsetsStep320)
{
    EXPECT_EQ(*std::max_element(kerto_taulu2, kerto_taulu2 + 65536), 254);
    for (int k = 0; k < 256; k++)
        EXPECT_EQ(kertaa_320[k], 320 * k) << k;
}

// The blend works from the tables' formulas rather than reading them: every one of the
// 65,536 pairs of old and new pixel, in each of the three modes, gives the table's entry.
TEST_F(KokkoTable, BlendGivesEveryEntryOfItsModesTable)
{
    bytes old_pixels(65536), canvas(65536);
    for (int i = 0; i < 65536; i++) {
        old_pixels[i] = static_cast<std::uint8_t>(i >> 8);
        canvas[i] = static_cast<std::uint8_t>(i);
    }
    const std::uint8_t* tables[] = {kerto_taulu1, kerto_taulu2, kerto_taulu3};
    for (std::int32_t mode = 0; mode < 3; mode++) {
        bytes blended = canvas;
        kokko_blend(blended.data(), old_pixels.data(), 65536, mode);
        EXPECT_TRUE(std::equal(blended.begin(), blended.end(), tables[mode])) << "mode " << mode;
    }
}

// A canvas of the full storage size; the filter must leave the rows below the picture alone.
class Kokko : public ::testing::Test {
protected:
    void SetUp() override { kokko_reset(); }
    bytes canvas = bytes(CANVAS_BYTES, 100);
    void refill() { std::fill(canvas.begin(), canvas.end(), 100); }
    std::uint8_t at(int x, int y) const { return canvas[static_cast<std::size_t>(y) * CANVAS_W + x]; }
    bool shown_all(std::uint8_t v) const
    {
        return std::all_of(canvas.begin(), canvas.begin() + CANVAS_SHOWN_BYTES, [v](std::uint8_t p) { return p == v; });
    }
};

TEST_F(Kokko, FirstFrameIsAFifthAndFeedsBackWhereTheZoomWrites)
{
    filter_kokko(canvas.data(), 0, 256, 0, 0);
    EXPECT_TRUE(shown_all(20));
    EXPECT_TRUE(std::all_of(canvas.begin() + CANVAS_SHOWN_BYTES, canvas.end(), [](std::uint8_t p) { return p == 100; }));
    const std::uint8_t* fb = kokko_feedback();
    EXPECT_TRUE(std::all_of(fb, fb + CANVAS_W, [](std::uint8_t p) { return p == 0; })) << "row 0 has no source at 1:1";
    EXPECT_TRUE(std::all_of(fb + CANVAS_W, fb + CANVAS_SHOWN_BYTES, [](std::uint8_t p) { return p == 20; }));
}

// Each frame blends 100 into the last: (90 * o) / 100 + 20. The truncation holds every
// value from 191 to 200 where it is, so the climb from below stops at 191 (frame 34).
// Row 0 of the feedback is never written at 1:1, so row 0 of the canvas stays a first
// frame.
TEST_F(Kokko, StillPictureClimbsTo191WhileRowZeroStays)
{
    std::vector<int> seen;
    for (int frame = 0; frame < 60; frame++) {
        refill();
        filter_kokko(canvas.data(), frame, 256, 0, 0);
        seen.push_back(at(200, 100));
        ASSERT_EQ(at(0, 0), 20) << "frame " << frame;
        ASSERT_EQ(at(319, 0), 20) << "frame " << frame;
    }
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 5), (std::vector<int>{20, 38, 54, 68, 81}));
    EXPECT_EQ(seen[32], 190);
    EXPECT_EQ(seen[33], 191);
    EXPECT_EQ(seen.back(), 191);
    EXPECT_EQ(at(319, 191), 191);
}

TEST_F(Kokko, ResetForgetsTheTrails)
{
    for (int frame = 0; frame < 5; frame++)
        filter_kokko(canvas.data(), frame, 244, 3, 0);
    kokko_reset();
    const std::uint8_t* fb = kokko_feedback();
    EXPECT_TRUE(std::all_of(fb, fb + CANVAS_SHOWN_BYTES, [](std::uint8_t p) { return p == 0; }));
    refill();
    filter_kokko(canvas.data(), 0, 244, 3, 0);
    EXPECT_TRUE(shown_all(20));
}

struct mode_case { std::int32_t mode; int first, second; };
std::ostream& operator<<(std::ostream& o, const mode_case& c)
{
    return o << "mode " << c.mode;
}

class KokkoMode : public Kokko, public ::testing::WithParamInterface<mode_case> {};

// Two frames of constant 100 at 1:1: the first blends with black, the second with the first.
TEST_P(KokkoMode, PicksItsTable)
{
    const mode_case& c = GetParam();
    filter_kokko(canvas.data(), 0, 256, 0, c.mode);
    EXPECT_EQ(at(160, 120), c.first);
    refill();
    filter_kokko(canvas.data(), 1, 256, 0, c.mode);
    EXPECT_EQ(at(160, 120), c.second);
}

INSTANTIATE_TEST_SUITE_P(Modes, KokkoMode, ::testing::Values(
    mode_case{0, 20, 38}, mode_case{1, 50, 75}, mode_case{2, 10, 19}, mode_case{3, 10, 19}, mode_case{-1, 10, 19},
    mode_case{INT_MIN, 10, 19}),
    [](const ::testing::TestParamInfo<mode_case>& i) {
        return i.param.mode < 0 ? "Minus" + std::to_string(-static_cast<std::int64_t>(i.param.mode))
                                : std::to_string(i.param.mode);
    });

// Source pixels are never 0 nor 0xEE; the destination starts at 0 and the source sits
// between guard bytes of 0xEE, so a pixel that kept its value reads 0 and a read outside
// the shown source reads 0xEE.
constexpr std::size_t GUARD = 65536;
constexpr std::uint8_t GUARD_BYTE = 0xEE;

bytes guarded_source()
{
    bytes b(GUARD + CANVAS_SHOWN_BYTES + GUARD, GUARD_BYTE);
    for (std::size_t i = 0; i < CANVAS_SHOWN_BYTES; i++)
        b[GUARD + i] = static_cast<std::uint8_t>(1 + (i * 31 + i / CANVAS_W * 17) % 200);
    return b;
}

struct zoom_stats {
    bool neighbour_rows = false;   // some pixel read a column outside 0 .. 319 of a shown row
    bool clipped = false;          // some pixel's row was shown but its address was not
};

// Every destination pixel's source position from its own column and row, in 64 bits.
zoom_stats closed_form_zoom(std::uint8_t* dst, const std::uint8_t* src, std::int32_t width, std::int32_t height,
                            std::int32_t zx, std::int32_t zy, std::int32_t angle)
{
    double r = (2.0 * angle) * 0.008726646259971648;
    auto ux = static_cast<std::int64_t>(std::cos(r) * zx), vx = static_cast<std::int64_t>(-std::sin(r) * zy);
    auto uy = static_cast<std::int64_t>(std::sin(r) * zx), vy = static_cast<std::int64_t>(std::cos(r) * zy);
    zoom_stats st;
    for (std::int64_t y = 0; y < height; y++)
        for (std::int64_t x = 0; x < width; x++) {
            std::int64_t u = 160 * 256 + (x - 160) * ux + (y - 120) * uy;
            std::int64_t v = 120 * 256 + (x - 160) * vx + (y - 120) * vy;
            if (v <= 0 || v >= CANVAS_SHOWN_H * 256)
                continue;
            std::int64_t column = u >> 8, address = (v >> 8) * CANVAS_W + column;
            if (address < 0 || address >= CANVAS_SHOWN_BYTES) {
                st.clipped = true;
                continue;
            }
            st.neighbour_rows |= column < 0 || column >= CANVAS_W;
            dst[y * width + x] = src[address];
        }
    return st;
}

struct zoom_case {
    std::string name;
    std::int32_t width, height, zx, zy, angle;
    bool neighbour_rows, clipped;
};
std::ostream& operator<<(std::ostream& o, const zoom_case& c)
{
    return o << c.name << ": " << c.width << " x " << c.height << " steps " << c.zx << ", " << c.zy << " angle "
             << c.angle;
}

class Zoom : public ::testing::TestWithParam<zoom_case> {
protected:
    void SetUp() override { init_filter(); }
};

TEST_P(Zoom, MatchesTheClosedFormAndReadsOnlyTheShownSource)
{
    const zoom_case& c = GetParam();
    bytes src = guarded_source();
    auto area = static_cast<std::size_t>(c.width) * c.height;
    bytes dst(area, 0), want(area, 0);
    zoom(dst.data(), src.data() + GUARD, c.width, c.height, c.zx, c.zy, c.angle);
    zoom_stats st = closed_form_zoom(want.data(), src.data() + GUARD, c.width, c.height, c.zx, c.zy, c.angle);
    EXPECT_EQ(std::count(dst.begin(), dst.end(), GUARD_BYTE), 0);
    EXPECT_EQ(dst, want);
    EXPECT_EQ(st.neighbour_rows, c.neighbour_rows);
    EXPECT_EQ(st.clipped, c.clipped);
}

INSTANTIATE_TEST_SUITE_P(Steps, Zoom, ::testing::Values(
    zoom_case{"OneToOne", 320, 192, 256, 256, 0, false, false},
    zoom_case{"Magnified", 320, 192, 244, 244, 0, false, false},
    zoom_case{"MagnifiedTurnedOne", 320, 192, 244, 244, 1, false, false},
    zoom_case{"MostMagnifiedTurnedLeft", 320, 192, 237, 237, -6, false, false},
    zoom_case{"LeastMagnifiedTurnedLeft", 320, 192, 244, 244, -6, true, false},
    zoom_case{"LeastMagnifiedTurnedRight", 320, 192, 244, 244, 6, true, false},
    zoom_case{"OneToOneTurnedRight", 320, 192, 256, 256, 6, true, false},
    zoom_case{"TallerThanTheCanvas", 320, 300, 256, 256, 0, false, false},
    zoom_case{"WiderThanTheCanvas", 400, 192, 256, 256, 0, true, true},
    zoom_case{"WiderThanTwoCanvases", 1100, 40, 256, 256, 0, true, false},
    zoom_case{"Mirrored", 320, 192, -256, -256, 0, true, true},
    zoom_case{"ShrunkAndTurnedFar", 320, 192, 2000, 2000, 45, true, true},
    zoom_case{"LowestStepsTurnedHalfway", 320, 192, INT_MIN, INT_MIN, 180, false, true},
    zoom_case{"HighestStepsAndAngle", 320, 192, INT_MAX, INT_MAX, INT_MAX, false, false},
    zoom_case{"HighestAngle", 320, 192, 256, 256, INT_MAX, true, false}),
    [](const ::testing::TestParamInfo<zoom_case>& i) { return i.param.name; });

class ZoomPixels : public ::testing::Test {
protected:
    void SetUp() override { init_filter(); }
    bytes src = guarded_source();
    const std::uint8_t* shown = src.data() + GUARD;
    bytes dst = bytes(CANVAS_SHOWN_BYTES, 0);
};

TEST_F(ZoomPixels, OneToOneCopiesAllButRowZero)
{
    zoom(dst.data(), shown, CANVAS_W, CANVAS_SHOWN_H, 256, 256, 0);
    EXPECT_TRUE(std::all_of(dst.begin(), dst.begin() + CANVAS_W, [](std::uint8_t p) { return p == 0; }));
    EXPECT_TRUE(std::equal(dst.begin() + CANVAS_W, dst.end(), shown + CANVAS_W));
}

// Magnified about (160, 120), every pixel finds a source (rows 5 .. 187).
TEST_F(ZoomPixels, MagnifiedFillsEveryPixelAndKeepsTheCentre)
{
    zoom(dst.data(), shown, CANVAS_W, CANVAS_SHOWN_H, 244, 244, 0);
    EXPECT_EQ(std::count(dst.begin(), dst.end(), 0), 0);
    EXPECT_EQ(dst[120 * CANVAS_W + 160], shown[120 * CANVAS_W + 160]);
    EXPECT_EQ(dst[0], shown[5 * CANVAS_W + 7]);
}

// Every step and angle the scenes can pass, and the steps up to 1:1: each address lies in
// the shown canvas, so nothing is clipped and each pixel is the closed form's.
TEST_F(ZoomPixels, SceneStepsAndAnglesAreNeverClipped)
{
    bytes want(CANVAS_SHOWN_BYTES);
    for (std::int32_t steps = 237; steps <= 256; steps++)
        for (std::int32_t angle = -6; angle <= 6; angle++) {
            std::fill(dst.begin(), dst.end(), 0);
            std::fill(want.begin(), want.end(), 0);
            zoom(dst.data(), shown, CANVAS_W, CANVAS_SHOWN_H, steps, steps, angle);
            zoom_stats st = closed_form_zoom(want.data(), shown, CANVAS_W, CANVAS_SHOWN_H, steps, steps, angle);
            ASSERT_FALSE(st.clipped) << "steps " << steps << " angle " << angle;
            ASSERT_EQ(dst, want) << "steps " << steps << " angle " << angle;
        }
}

// At 1:1 mirrored, destination column 0 of the picture's bottom row would read column 320
// of row 191, the first byte past the shown canvas; it keeps its value while its
// neighbour in the row above reads the start of row 191.
TEST_F(ZoomPixels, MirroredKeepsThePixelPastTheCanvas)
{
    zoom(dst.data(), shown, CANVAS_W, CANVAS_SHOWN_H, -256, -256, 0);
    EXPECT_EQ(dst[49 * CANVAS_W], 0);
    EXPECT_EQ(dst[50 * CANVAS_W], shown[191 * CANVAS_W]);
    EXPECT_EQ(dst[49 * CANVAS_W + 1], shown[191 * CANVAS_W + 319]);
}

}  // namespace
