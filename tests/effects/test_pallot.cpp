// Balls and letters: the ball images, glyph sampling into the cells, the random blocks,
// the two glyphs of the cycle and the cells drawn onto the canvas.
#include "effects/canvas_layout.h"
#include "effects/kirjaimet2.h"
#include "effects/pallot.h"

#include <gtest/gtest.h>

#include "base/rand.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A cell screen is 40 columns by 24 rows, one byte per cell, laid out row by row as cell() reads
// it.
constexpr int cells = 960;
using screen = std::vector<std::uint8_t>;

// Reads the first of the three bytes of a glyph pixel: the glyph image is 256 pixels wide and
// glyph g starts 32 × g pixels in, so each glyph is 32 columns wide.
int glyph_r(int g, int col, int row)
{
    return kirjaimet2.pixel_data[3 * (32 * g + 256 * row + col)];
}

int cell(const screen& s, int row, int col) { return s[static_cast<std::size_t>(row * 40 + col)]; }

struct Pallot : ::testing::Test {
    // ball_scr is shared state that GlyphCycle and RandomBlocks read after pallot; clearing it
    // gives each test the same start.
    void SetUp() override
    {
        init_pallot();
        std::memset(ball_scr, 0, sizeof ball_scr);
    }
};

// Names each instantiated case after its name field; every parameter struct in this file that has
// one uses it.
template <class T>
std::string case_name(const ::testing::TestParamInfo<T>& i)
{
    return i.param.name;
}

// --- Ball images.

struct pixel_case {
    const char* name;
    int image, row, col, value;
};
std::ostream& operator<<(std::ostream& o, const pixel_case& c)
{
    return o << c.name << ": image " << c.image << " (" << c.row << ", " << c.col << ") = " << c.value;
}

struct BallPixel : Pallot, ::testing::WithParamInterface<pixel_case> {};

TEST_P(BallPixel, ShadedDisc)
{
    const pixel_case& c = GetParam();
    // balls holds 64-byte images of 8 × 8 pixels, row by row; the case names read image indices as
    // 16 × class + level, so 24 is class 1 level 8 and 241 is class 15 level 1, with pixel (4, 4)
    // as the centre.
    EXPECT_EQ(balls[64 * c.image + 8 * c.row + c.col], c.value);
}

INSTANTIATE_TEST_SUITE_P(Images, BallPixel, ::testing::Values(
    pixel_case{"Full15Centre", 15, 4, 4, 255},
    pixel_case{"Full15Distance2", 15, 4, 6, 255},
    pixel_case{"Full15Root5", 15, 5, 6, 241},
    pixel_case{"Full15Distance3", 15, 1, 4, 144},
    pixel_case{"Full15Distance4", 15, 4, 0, 16},
    pixel_case{"Full15Corner", 15, 0, 0, 0},
    pixel_case{"Half8Centre", 8, 4, 4, 255},
    pixel_case{"Half8Distance1", 8, 3, 4, 153},
    pixel_case{"Half8Root2", 8, 5, 5, 100},
    pixel_case{"Half8Distance2", 8, 4, 2, 25},
    pixel_case{"Half8Root5", 8, 5, 6, 0},
    pixel_case{"Dim1Centre", 1, 4, 4, 35},
    pixel_case{"Class1Level8Root2", 24, 3, 3, 126},
    pixel_case{"Class1Level8Root5", 24, 5, 6, 20},
    pixel_case{"Class2Level10SinglePrecision", 42, 4, 2, 159},   // 160 if worked in double
    pixel_case{"Class3Level5ExactlyOnStep", 53, 4, 3, 96},
    pixel_case{"Class15Level1Centre", 241, 4, 4, 83}),
    case_name<pixel_case>);

TEST_F(Pallot, DarkImagesAndSpareBytes)
{
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(balls[i], 0) << "image 0 byte " << i;
        EXPECT_EQ(balls[64 + i], i == 8 * 4 + 4 ? 35 : 0) << "image 1 byte " << i;
    }
    // 16384 is 256 images of 64 bytes; every byte of balls past them must stay 0.
    EXPECT_TRUE(std::all_of(balls + 16384, balls + sizeof balls, [](std::uint8_t b) { return b == 0; }));
}

// --- Glyph sampling.

// Cells that start at 20 end at 15 where the glyph is sampled (the clamp) and stay 20
// where the sample position lies outside it.
struct footprint_case {
    const char* name;
    int step, first_col, last_col, first_row, last_row;
};
std::ostream& operator<<(std::ostream& o, const footprint_case& c)
{
    return o << c.name << ": step " << c.step;
}

struct GlyphFootprint : Pallot, ::testing::WithParamInterface<footprint_case> {};

TEST_P(GlyphFootprint, SampledCellsAndFixedCentre)
{
    const footprint_case& c = GetParam();
    screen s(cells, 20);
    // The arguments are screen, glyph, intensity, step and row offset; with intensity 0 nothing is
    // added, so only the clamp to 15 changes a cell.
    kirjain(s.data(), 3, 0, c.step, 0);
    for (int row = 0; row < 24; row++)
        for (int col = 0; col < 40; col++) {
            bool inside = row >= c.first_row && row <= c.last_row && col >= c.first_col && col <= c.last_col;
            ASSERT_EQ(cell(s, row, col), inside ? 15 : 20) << "row " << row << " column " << col;
        }

    // Cell (column 18, row 12) samples glyph point (14, 12) at every step.
    for (int g = 0; g < 8; g++) {
        screen z(cells, 0);
        kirjain(z.data(), g, 255, c.step, 0);
        // The expected cell is the top four bits of the glyph byte, scaled by intensity and
        // shifted down 8: a byte of 0xF0 at intensity 255 gives 15 × 255 >> 8 = 14.
        EXPECT_EQ(cell(z, 12, 18), ((glyph_r(g, 14, 12) >> 4) * 255) >> 8) << "glyph " << g;
    }
}

// Step 256 maps the 32 glyph columns one to one onto cell columns 4..35; a larger step shrinks the
// footprint (358 gives 8..30) and a smaller one widens it (46 covers the whole screen).
INSTANTIATE_TEST_SUITE_P(Steps, GlyphFootprint, ::testing::Values(
    footprint_case{"OneToOne", 256, 4, 35, 0, 23},
    footprint_case{"SmallestGlyph", 358, 8, 30, 4, 20},
    footprint_case{"StartOfCycle", 203, 1, 39, 0, 23},
    footprint_case{"LargestGlyph", 46, 0, 39, 0, 23},
    footprint_case{"EndsExactlyOnLastColumn", 271, 5, 35, 1, 23},
    footprint_case{"HugeStepEndsExactlyOnLastRow", 3071, 17, 19, 11, 13}),
    case_name<footprint_case>);

TEST_F(Pallot, OneToOneSamplesEveryGlyphPixel)
{
    for (int g = 0; g < 8; g++)
        for (int intensity : {255, 128}) {
            screen s(cells, 0);
            kirjain(s.data(), g, intensity, 256, 0);
            // One to one, cell (row, col) samples glyph point (col - 4, row) and must hold exactly
            // the scaled value, at both full and half intensity.
            for (int row = 0; row < 24; row++)
                for (int col = 4; col < 36; col++)
                    ASSERT_EQ(cell(s, row, col), ((glyph_r(g, col - 4, row) >> 4) * intensity) >> 8)
                        << "glyph " << g << " intensity " << intensity << " row " << row << " column " << col;
        }
}

struct clamp_case {
    const char* name;
    int start, intensity, result;
};
std::ostream& operator<<(std::ostream& o, const clamp_case& c)
{
    return o << c.name << ": " << c.start << " + 15 at " << c.intensity << " -> " << c.result;
}

struct GlyphClamp : Pallot, ::testing::WithParamInterface<clamp_case> {};

TEST_P(GlyphClamp, BrightSampleAddsAndClamps)
{
    const clamp_case& c = GetParam();
    int row = -1, col = -1;   // a full-bright pixel of the letter a, seen one to one
    for (int y = 0; y < 24 && row < 0; y++)
        for (int x = 0; x < 32 && row < 0; x++)
            if (glyph_r(1, x, y) >> 4 == 15)
                row = y, col = x;
    ASSERT_GE(row, 0) << "the glyph has a full-bright pixel";

    screen s(cells, 0);
    // Preloads the start value into that pixel's cell, four columns right of the glyph column, as
    // in one-to-one sampling.
    s[static_cast<std::size_t>(row * 40 + col + 4)] = static_cast<std::uint8_t>(c.start);
    kirjain(s.data(), 1, c.intensity, 256, 0);
    EXPECT_EQ(cell(s, row, col + 4), c.result);
}

// 7 + 14 = 21 clamps to 15; at intensity 128 the add is 15 × 128 >> 8 = 7, so 3 becomes 10; 200
// clamps to 15 even though nothing is added.
INSTANTIATE_TEST_SUITE_P(Sums, GlyphClamp, ::testing::Values(
    clamp_case{"SevenPlusFourteenClamps", 7, 255, 15},
    clamp_case{"EmptyTakesFourteen", 0, 255, 14},
    clamp_case{"OnePlusFourteenIsFifteen", 1, 255, 15},
    clamp_case{"HalfIntensityAddsSeven", 3, 128, 10},
    clamp_case{"NothingAddedStays", 9, 0, 9},
    clamp_case{"AboveFifteenClampsEvenWithNothingAdded", 200, 0, 15}),
    case_name<clamp_case>);

struct rowoff_case {
    const char* name;
    std::int32_t rowoff;
    int shift;   // cell rows the glyph moves down, 0..23
};
std::ostream& operator<<(std::ostream& o, const rowoff_case& c)
{
    return o << c.name << ": row offset " << c.rowoff;
}

struct GlyphRowOffset : Pallot, ::testing::WithParamInterface<rowoff_case> {};

TEST_P(GlyphRowOffset, RowsWrapRoundTheScreen)
{
    const rowoff_case& c = GetParam();
    screen plain(cells, 0), moved(cells, 0);
    kirjain(plain.data(), 4, 255, 230, 0);
    kirjain(moved.data(), 4, 255, 230, c.rowoff);
    for (int row = 0; row < 24; row++)
        for (int col = 0; col < 40; col++)
            ASSERT_EQ(cell(moved, (row + c.shift) % 24, col), cell(plain, row, col)) << "row " << row << " column " << col;
}

// Offsets reduce into 0..23 even when negative: -25 gives 23, and INT32_MIN = -(24 × 89478485 + 8)
// leaves -8, which is 16.
INSTANTIATE_TEST_SUITE_P(Offsets, GlyphRowOffset, ::testing::Values(
    rowoff_case{"None", 0, 0},
    rowoff_case{"Five", 5, 5},
    rowoff_case{"Last", 23, 23},
    rowoff_case{"FullTurn", 24, 0},
    rowoff_case{"MoreThanATurn", 29, 5},
    rowoff_case{"MinusOne", -1, 23},
    rowoff_case{"MinusTwentyFive", -25, 23},
    rowoff_case{"MostNegative", std::numeric_limits<std::int32_t>::min(), 16}),
    case_name<rowoff_case>);

// --- The two glyphs of the cycle: pallot with modulus 1 (all random values 0) shows
// exactly glyph A and then glyph B added into an empty screen.

struct glyph_params {
    int g, intensity, step;
};
struct cycle_case {
    const char* name;
    std::int32_t time, speed;
    glyph_params a, b;
};
std::ostream& operator<<(std::ostream& o, const cycle_case& c)
{
    return o << c.name << ": time " << c.time << " speed " << c.speed;
}

struct GlyphCycle : Pallot, ::testing::WithParamInterface<cycle_case> {};

TEST_P(GlyphCycle, TwoGlyphsOfThePhase)
{
    const cycle_case& c = GetParam();
    std::vector<std::uint8_t> canvas(CANVAS_BYTES, 0xEE);
    // The arguments follow RandomBlocks: time, block width, block height, modulus and speed;
    // modulus 1 makes every random value 0, so ball_scr holds only the two glyphs.
    pallot(canvas.data(), c.time, 1, 1, 1, c.speed);

    screen want(cells, 0);
    // Glyph A and then glyph B are added into one empty screen, each with its own glyph number,
    // intensity and step.
    kirjain(want.data(), c.a.g, c.a.intensity, c.a.step, 0);
    kirjain(want.data(), c.b.g, c.b.intensity, c.b.step, 0);
    for (int i = 0; i < cells; i++)
        ASSERT_EQ(ball_scr[i], want[static_cast<std::size_t>(i)]) << "cell " << i;
}

// Time is scaled by speed: SpeedZero matches Start because both products are 0, and INT_MAX × 8
// wraps in 32 bits to -8, the same product as time -1 at speed 8, so the last two cases agree.
INSTANTIATE_TEST_SUITE_P(Times, GlyphCycle, ::testing::Values(
    cycle_case{"Start", 0, 8, {1, 170, 203}, {0, 0, 200}},
    cycle_case{"SpeedZero", 12345, 0, {1, 170, 203}, {0, 0, 200}},
    cycle_case{"AHoldsBFadesIn", 40, 8, {1, 255, 90}, {0, 213, 313}},
    cycle_case{"AFadesOutBHolds", 80, 8, {1, 84, 357}, {0, 255, 46}},
    cycle_case{"BHoldStartsAt384", 639, 1, {1, 85, 358}, {0, 255, 46}},
    cycle_case{"ANextGlyphAt1024", 96, 8, {2, 0, 198}, {0, 170, 203}},
    cycle_case{"BPhaseWrapsAt1023", 1023, 1, {2, 170, 203}, {0, 0, 200}},
    cycle_case{"BNextGlyphAt1024", 128, 8, {2, 171, 205}, {1, 0, 198}},
    cycle_case{"GlyphNumberWrapsAfter7", 1024, 8, {1, 176, 219}, {0, 5, 184}},
    cycle_case{"FastSpeed", 1000, 11, {3, 2, 194}, {2, 168, 207}},
    cycle_case{"NegativeTimeRunsOn", -1, 8, {1, 165, 188}, {7, 5, 217}},
    cycle_case{"ProductWrapsIn32Bits", std::numeric_limits<std::int32_t>::max(), 8, {1, 165, 188}, {7, 5, 217}}),
    case_name<cycle_case>);

// --- Random blocks: one rand per whole block, row by row; cells past the last whole
// block stay 0. At time 0 the glyph adds the same as on an empty screen.

struct block_case {
    const char* name;
    std::int32_t bw, bh, m;
    int across, down, size_w, size_h, modulus;   // what the call amounts to
};
std::ostream& operator<<(std::ostream& o, const block_case& c)
{
    return o << c.name << ": blocks " << c.bw << " x " << c.bh << " modulus " << c.m;
}

struct RandomBlocks : Pallot, ::testing::WithParamInterface<block_case> {};

TEST_P(RandomBlocks, OneDrawPerBlockUnderTheGlyph)
{
    const block_case& c = GetParam();
    // A first call at time 0 with modulus 1 records the glyph alone, with no random value added.
    std::vector<std::uint8_t> canvas(CANVAS_BYTES, 0);
    pallot(canvas.data(), 0, 1, 1, 1, 8);
    screen glyph(ball_scr, ball_scr + cells);

    const unsigned seed = 4242;
    demo_rand_seed(seed);
    // Draws one value more than there are blocks; after reseeding, pallot must use exactly across
    // × down draws, so the next draw must equal the extra one.
    std::vector<int> r(static_cast<std::size_t>(c.across * c.down + 1));
    for (int& v : r)
        v = demo_rand();
    demo_rand_seed(seed);
    pallot(canvas.data(), 0, c.bw, c.bh, c.m, 8);
    EXPECT_EQ(demo_rand(), r.back()) << "draws";

    screen got(ball_scr, ball_scr + cells);
    for (int row = 0; row < 24; row++)
        for (int col = 0; col < 40; col++) {
            int bx = col / c.size_w, by = row / c.size_h;
            // Cells past the last whole block get no random value; the rest take their block's
            // draw modulo the effective modulus.
            int v = bx < c.across && by < c.down ? r[static_cast<std::size_t>(by * c.across + bx)] % c.modulus : 0;
            // The random value and the glyph add, then clamp to 15.
            ASSERT_EQ(cell(got, row, col), std::min(15, v + cell(glyph, row, col)))
                << "row " << row << " column " << col;
        }
}

// 40 / 3 = 13 whole blocks leave column 39 bare; 24 / 5 = 4 leave rows 20..23; zero or negative
// sizes and modulus act as 1; blocks larger than the screen give no whole block and no draw.
INSTANTIATE_TEST_SUITE_P(Blocks, RandomBlocks, ::testing::Values(
    block_case{"CellsModulus2", 1, 1, 2, 40, 24, 1, 1, 2},
    block_case{"CellsModulus8", 1, 1, 8, 40, 24, 1, 1, 8},
    block_case{"Width3LeavesColumn39", 3, 1, 8, 13, 24, 3, 1, 8},
    block_case{"Height5LeavesLastFourRows", 1, 5, 4, 40, 4, 1, 5, 4},
    block_case{"Squares7", 7, 7, 6, 5, 3, 7, 7, 6},
    block_case{"ZerosCountAsOne", 0, 0, 0, 40, 24, 1, 1, 1},
    block_case{"NegativesCountAsOne", -2, -1, -3, 40, 24, 1, 1, 1},
    block_case{"WiderThanTheScreen", 41, 25, 8, 0, 0, 41, 25, 8}),
    case_name<block_case>);

// --- Cells onto the canvas.

TEST_F(Pallot, CellsBecomeBallImagesOnTheShownRows)
{
    // i × 7 wraps into 0..255, so neighbouring cells pick different ball images.
    for (int i = 0; i < cells; i++)
        ball_scr[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> canvas(CANVAS_BYTES, 0xEE);
    ball_to_scr(canvas.data());
    for (int y = 0; y < CANVAS_SHOWN_H; y++)
        for (int x = 0; x < CANVAS_W; x++) {
            // Each 8 × 8 square of the shown canvas shows the image of its cell (x / 8, y / 8), at
            // pixel (x % 8, y % 8) of that image.
            int v = ball_scr[(y / 8) * 40 + x / 8];
            ASSERT_EQ(canvas[static_cast<std::size_t>(y * CANVAS_W + x)], balls[64 * v + 8 * (y % 8) + x % 8])
                << x << "," << y;
        }
    // Rows below CANVAS_SHOWN_H keep their 0xEE fill.
    EXPECT_TRUE(std::all_of(canvas.begin() + CANVAS_SHOWN_BYTES, canvas.end(), [](std::uint8_t b) { return b == 0xEE; }));
}

} // namespace
