// The gears: the window's set-up, the disc, sampling and clipping of one gear, where the
// train places its gears over time, and times and places where nothing may be drawn.
#include "effects/canvas_layout.h"
#include "effects/ratas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A picture whose bytes differ from their neighbours and are never 0, so that a shifted or
// mis-stepped sample shows.
std::vector<std::uint8_t> textured_picture()
{
    std::vector<std::uint8_t> p(RATAS_BYTES);
    for (int v = 0; v < 256; v++)
        for (int u = 0; u < 256; u++)
            p[u + 256 * v] = static_cast<std::uint8_t>((u * 7 + v * 13) | 1);
    return p;
}

// The canvas is exactly one canvas long, so that the sanitizers catch a write past it.
struct Gears : ::testing::Test {
    std::uint8_t* saved = ratas;
    std::vector<std::uint8_t> picture = textured_picture();
    std::vector<std::uint8_t> canvas = std::vector<std::uint8_t>(CANVAS_BYTES, 0);
    void SetUp() override
    {
        ratas_init();
        ratas = picture.data();
    }
    void TearDown() override { ratas = saved; }
    std::uint8_t at(int column, int row) const { return canvas[row * CANVAS_W + column]; }
};

struct step_case {
    const char* name;
    double angle;
    ratas_steps want;
};
std::ostream& operator<<(std::ostream& o, const step_case& c) { return o << c.name; }

class Stepping : public ::testing::TestWithParam<step_case> {};

TEST_P(Stepping, CornerAndSteps)
{
    const step_case& c = GetParam();
    const ratas_steps s = ratas_stepping(c.angle);
    EXPECT_EQ(s.u, c.want.u);
    EXPECT_EQ(s.v, c.want.v);
    EXPECT_EQ(s.du, c.want.du);
    EXPECT_EQ(s.dv, c.want.dv);
    EXPECT_EQ(s.dur, c.want.dur);
    EXPECT_EQ(s.dvr, c.want.dvr);
}

// Columns step -2.8125 picture pixels; rows step a 65536th less, truncated toward zero.
INSTANTIATE_TEST_SUITE_P(QuarterTurns, Stepping, ::testing::Values(
    step_case{"Upright", 0, {308 << 16, 128 << 16, -184320, -184320, -184317, 184317}},
    step_case{"QuarterTurn", 1.5707963267948966, {128 << 16, 308 << 16, 184320, -184320, -184317, -184317}},
    step_case{"HalfTurn", 3.141592653589793, {-52 * 65536, 128 << 16, 184320, 184320, 184317, -184317}},
    step_case{"QuarterBack", -1.5707963267948966, {128 << 16, -52 * 65536, -184320, 184320, 184317, 184317}}),
    [](const ::testing::TestParamInfo<step_case>& i) { return std::string(i.param.name); });

TEST_F(Gears, MaskIsTheInclusiveDiscOfRadius32)
{
    EXPECT_EQ(mask[32 * 64 + 0], 1);    // (32, 0): on the rim
    EXPECT_EQ(mask[0 * 64 + 32], 1);    // (0, 32)
    EXPECT_EQ(mask[32 * 64 + 32], 1);
    EXPECT_EQ(mask[0], 0);
    EXPECT_EQ(mask[63 * 64 + 63], 0);
    EXPECT_EQ(mask[63 * 64 + 32], 1);   // 31 below the centre
    EXPECT_EQ(mask[1 * 64 + 24], 0);    // 31^2 + 8^2 = 1025
    for (int j = 0; j < 64; j++)
        EXPECT_EQ(mask[32 * 64 + j], 1) << j;
}

// At angle 0 the window centre falls a 65536th of a step short of the picture centre on
// the row axis: the picture point there is column 128, row 127.
TEST_F(Gears, WindowCentreSamplesThePictureCentre)
{
    std::vector<std::uint8_t> marked(RATAS_BYTES, 0);
    marked[128 + 256 * 127] = 0xC1;
    marked[127 + 256 * 127] = 0xC2;
    marked[128 + 256 * 128] = 0xC3;
    marked[127 + 256 * 128] = 0xC4;
    ratas = marked.data();
    dratas(canvas.data(), 160, 96, 0);
    EXPECT_EQ(at(160, 96), 0xC1);

    for (double angle : {0.3, 1.0, 2.5, -0.7, 4.0, 100.0}) {
        std::fill(canvas.begin(), canvas.end(), 0);
        dratas(canvas.data(), 160, 96, angle);
        const int got = at(160, 96);
        EXPECT_TRUE(got >= 0xC1 && got <= 0xC4) << "angle " << angle << " sampled " << got;
    }
}

// Every pixel of the disc takes a sample from inside the picture, for any angle, however large.
TEST_F(Gears, AnyAngleFillsExactlyTheDisc)
{
    std::fill(picture.begin(), picture.end(), 1);
    for (double angle : {0.0, 0.1, 0.785, 2.0, -3.0, 1e6, -1e9, 1e300}) {
        std::fill(canvas.begin(), canvas.end(), 0);
        dratas(canvas.data(), 100, 50, angle);
        int wrong = 0;
        for (int row = 0; row < CANVAS_ROWS; row++)
            for (int column = 0; column < CANVAS_W; column++) {
                const int i = row - 50 + 32, j = column - 100 + 32;
                const bool in = i >= 0 && i < 64 && j >= 0 && j < 64 && mask[i * 64 + j];
                wrong += at(column, row) != (in ? 1 : 0);
            }
        EXPECT_EQ(wrong, 0) << "angle " << angle;
    }

    // An angle with no sine has no square to sample.
    std::fill(canvas.begin(), canvas.end(), 0);
    for (double angle : {HUGE_VAL, -HUGE_VAL, std::nan("")})
        dratas(canvas.data(), 100, 50, angle);
    EXPECT_EQ(std::count(canvas.begin(), canvas.end(), 0), CANVAS_BYTES);
}

TEST_F(Gears, OverlapsCombineByOrAndZeroIsTransparent)
{
    std::vector<std::uint8_t> first(RATAS_BYTES, 0x21), second(RATAS_BYTES, 0x12), clear(RATAS_BYTES, 0);
    ratas = first.data();
    dratas(canvas.data(), 100, 96, 0.4);
    ratas = second.data();
    dratas(canvas.data(), 130, 96, -1.1);
    EXPECT_EQ(at(115, 96), 0x33);   // both discs
    EXPECT_EQ(at(75, 96), 0x21);    // the first only
    EXPECT_EQ(at(155, 96), 0x12);   // the second only

    const std::vector<std::uint8_t> before = canvas;
    ratas = clear.data();
    dratas(canvas.data(), 115, 96, 0);
    EXPECT_EQ(canvas, before);
}

struct clip_case {
    const char* name;
    std::int32_t x, y;
};
std::ostream& operator<<(std::ostream& o, const clip_case& c) { return o << c.name; }

class Clipping : public Gears, public ::testing::WithParamInterface<clip_case> {};

// A gear cut by a canvas edge is the matching part of the same gear drawn whole: the cut
// rows and columns still move the picture position and the mask index, and nothing is
// written outside the shown canvas or into a neighbouring row.
TEST_P(Clipping, CutGearIsPartOfTheWholeOne)
{
    const clip_case& c = GetParam();
    constexpr int cx = 160, cy = 96;
    constexpr double angle = 0.9;
    std::vector<std::uint8_t> whole(CANVAS_BYTES, 0);
    dratas(whole.data(), cx, cy, angle);
    dratas(canvas.data(), c.x, c.y, angle);

    int wrong = 0;
    for (int row = 0; row < CANVAS_ROWS; row++)
        for (int column = 0; column < CANVAS_W; column++) {
            const std::int64_t dy = row - std::int64_t{c.y}, dx = column - std::int64_t{c.x};
            const bool inside = row < CANVAS_SHOWN_H && dy >= -32 && dy < 32 && dx >= -32 && dx < 32;
            const int want = inside ? whole[(cy + dy) * CANVAS_W + cx + dx] : 0;
            wrong += at(column, row) != want;
        }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Edges, Clipping, ::testing::Values(
    clip_case{"Whole", 200, 120},
    clip_case{"CentreOnRowZeroKeepsItsLowerHalf", 160, 0},
    clip_case{"CentreOnTheLastRow", 160, 191},
    clip_case{"OneRowShowsAtTheTop", 160, -31},
    clip_case{"AllRowsAboveTheTop", 160, -32},
    clip_case{"AllRowsBelowTheBottom", 160, 224},
    clip_case{"CutOnTheLeft", 10, 96},
    clip_case{"CutOnTheRight", 300, 96},
    clip_case{"CentreOnColumnZero", 0, 96},
    clip_case{"CentreOnTheLastColumn", 319, 50},
    clip_case{"OneColumnShowsOnTheRight", 351, 96},
    clip_case{"PastTheRight", 352, 96},
    clip_case{"TopLeftCorner", 5, 3},
    clip_case{"BottomRightCorner", 317, 189},
    clip_case{"FarOffAtIntMax", INT_MAX, INT_MAX},
    clip_case{"FarOffAtIntMin", INT_MIN, INT_MIN},
    clip_case{"IntMinColumnOnAShownRow", INT_MIN, 96}),
    [](const ::testing::TestParamInfo<clip_case>& i) { return std::string(i.param.name); });

struct count_case {
    const char* name;
    std::int32_t t;
    int gears;
};
std::ostream& operator<<(std::ostream& o, const count_case& c) { return o << c.name; }

class GearCount : public ::testing::TestWithParam<count_case> {};

TEST_P(GearCount, GearsPlacedAtTime)
{
    const count_case& c = GetParam();
    ratas_gear g[RATAS_GEARS];
    EXPECT_EQ(ratas_place(c.t, 0, g), c.gears);
}

// The centre gear at t = -2 has an infinite drop: it has no place and is left out.
INSTANTIATE_TEST_SUITE_P(Times, GearCount, ::testing::Values(
    count_case{"InfiniteDropAtMinusTwo", -2, 0},
    count_case{"MinusOne", -1, 1},
    count_case{"MinusThree", -3, 1},
    count_case{"Start", 0, 1},
    count_case{"JustBeforeTheFirstInner", 24, 1},
    count_case{"FirstInner", 25, 2},
    count_case{"InnerRingComplete", 125, 6},
    count_case{"JustBeforeTheOuterRing", 149, 6},
    count_case{"FirstOuter", 150, 7},
    count_case{"JustBeforeTheLast", 249, 10},
    count_case{"AllEleven", 250, 11},
    count_case{"IntMax", INT_MAX, 11},
    count_case{"IntMin", INT_MIN, 1}),
    [](const ::testing::TestParamInfo<count_case>& i) { return std::string(i.param.name); });

TEST(GearPlaces, DropInStartsOffTheCanvas)
{
    ratas_gear g[RATAS_GEARS];
    ASSERT_EQ(ratas_place(0, 0, g), 1);
    EXPECT_EQ(g[0].x, 160);
    EXPECT_EQ(g[0].y, 396);
    ASSERT_EQ(ratas_place(25, 0, g), 2);
    EXPECT_EQ(g[1].x, 220);
    EXPECT_EQ(g[1].y, -504);
    ASSERT_EQ(ratas_place(150, 0, g), 7);
    EXPECT_EQ(g[6].x, 280);
    EXPECT_EQ(g[6].y, 696);
}

TEST(GearPlaces, SettledTrainAndTurningDirections)
{
    // By t = 2000 every bounce has died to under a pixel.
    const int columns[RATAS_GEARS] = {160, 220, 178, 111, 111, 178, 280, 197, 62, 62, 197};
    const int rows[RATAS_GEARS] = {96, 96, 153, 131, 60, 38, 96, 210, 166, 25, -18};
    ratas_gear still[RATAS_GEARS], turned[RATAS_GEARS];
    ASSERT_EQ(ratas_place(2000, 0, still), RATAS_GEARS);
    ASSERT_EQ(ratas_place(2000, 50, turned), RATAS_GEARS);
    EXPECT_EQ(still[0].y, 96);
    for (int k = 0; k < RATAS_GEARS; k++) {
        EXPECT_EQ(still[k].x, columns[k]) << "gear " << k;
        EXPECT_NEAR(still[k].y, rows[k], 1) << "gear " << k;
        const double turn = k == 0 || k > 5 ? 1 : -1;   // the inner ring turns against the others
        EXPECT_NEAR(turned[k].angle - still[k].angle, turn, 1e-9) << "gear " << k;
    }
    EXPECT_EQ(still[0].angle, 0);
    EXPECT_NEAR(still[1].angle, 0.15707963267948966, 1e-15);   // the rings start turned by pi/20
    EXPECT_NEAR(still[6].angle, 0.15707963267948966, 1e-15);
}

TEST_F(Gears, TrainAtTheStartLeavesTheCanvasAlone)
{
    ratas_osa(canvas.data(), 0, 0);
    EXPECT_EQ(std::count(canvas.begin(), canvas.end(), 0), CANVAS_BYTES);
}

TEST_F(Gears, FirstInnerGearStartsAboveTheCanvas)
{
    ratas_gear g[RATAS_GEARS];
    ASSERT_EQ(ratas_place(25, 7, g), 2);
    std::vector<std::uint8_t> centre_only(CANVAS_BYTES, 0);
    dratas(centre_only.data(), g[0].x, g[0].y, g[0].angle);
    ratas_osa(canvas.data(), 25, 7);
    EXPECT_EQ(canvas, centre_only);
}

// Times far from the demo's own (the script's times can be negative and large) draw
// only into the shown rows, and never convert an impossible place.
TEST_F(Gears, AnyTimeDrawsOnlyIntoTheShownRows)
{
    const std::int32_t times[] = {-2, -3, -1, 0, 1, 24, 25, 149, 150, 1000, 1 << 20, 1 << 30, -(1 << 30),
                                  INT_MAX, INT_MAX - 1, INT_MIN, INT_MIN + 1};
    for (std::int32_t t : times)
        for (std::int32_t a : {0, 77, -5000, INT_MAX, INT_MIN}) {
            std::fill(canvas.begin(), canvas.end(), 0);
            ratas_osa(canvas.data(), t, a);
            EXPECT_EQ(std::count(canvas.begin() + CANVAS_SHOWN_BYTES, canvas.end(), 0),
                      CANVAS_BYTES - CANVAS_SHOWN_BYTES) << "t " << t << " a " << a;
        }
    std::fill(canvas.begin(), canvas.end(), 0);
    ratas_osa(canvas.data(), -2, 0);
    EXPECT_EQ(std::count(canvas.begin(), canvas.end(), 0), CANVAS_BYTES);
}

}  // namespace
