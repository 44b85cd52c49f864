// The mosaic's offset table for several block sizes, and the copy through it.
#include "effects/mosaic.h"

#include "effects/canvas_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

// mosaic_table is rebuilt whole by every mosaic_init; the fixture starts from the
// demo's own block size.
struct Mosaic : ::testing::Test {
    // Tests that need another block size call mosaic_init again in their body, which runs after
    // SetUp, so the table they check is the one for their own size.
    void SetUp() override { mosaic_init(40); }
};

// n is the block size passed to mosaic_init; (dx, dy) is a destination pixel and (sx, sy) is the
// source pixel its table entry must point at.
struct pair_case { const char* name; std::int32_t n; int dx, dy, sx, sy; };
std::ostream& operator<<(std::ostream& o, const pair_case& c)
{
    return o << c.name << ": n " << c.n << ", (" << c.dx << ", " << c.dy << ") shows (" << c.sx << ", " << c.sy << ")";
}

struct MosaicPairs : Mosaic, ::testing::WithParamInterface<pair_case> {};

TEST_P(MosaicPairs, DestinationShowsSourcePixel)
{
    const pair_case& c = GetParam();
    mosaic_init(c.n);
    // The table is indexed by destination offset and holds a source offset, both as row × CANVAS_W
    // + column; for Blocks40TopLeft, entry 0 must equal 48 × CANVAS_W + 80.
    EXPECT_EQ(mosaic_table[c.dy * CANVAS_W + c.dx], c.sy * CANVAS_W + c.sx);
}

INSTANTIATE_TEST_SUITE_P(Blocks, MosaicPairs, ::testing::Values(
    pair_case{"Blocks40TopLeft", 40, 0, 0, 80, 48},
    pair_case{"Blocks40FirstBlockCorner", 40, 39, 39, 119, 87},
    pair_case{"Blocks40SecondColumnOverlapsFirst", 40, 40, 0, 100, 48},
    pair_case{"Blocks40BottomRightCutBlock", 40, 319, 191, 259, 159},
    pair_case{"Blocks40LastRowTop", 40, 0, 160, 80, 128},
    pair_case{"Blocks1LeftOfCentreRoundsToCentre", 1, 159, 0, 160, 48},
    pair_case{"Blocks1Centre", 1, 160, 0, 160, 48},
    pair_case{"Blocks1RightOfCentre", 1, 161, 0, 160, 48},
    pair_case{"Blocks1LeftEdge", 1, 0, 0, 80, 48},
    pair_case{"Blocks1BottomRight", 1, 319, 191, 239, 143},
    pair_case{"ZeroSizeActsAsOne", 0, 39, 39, 100, 68},
    pair_case{"NegativeSizeActsAsOne", -40, 161, 0, 160, 48}),
    [](const ::testing::TestParamInfo<pair_case>& i) { return std::string(i.param.name); });

class MosaicSizes : public ::testing::TestWithParam<std::int32_t> {};

// Whatever the block size, the blocks tile the shown area and read inside a full canvas.
TEST_P(MosaicSizes, EveryEntryWrittenInsideACanvas)
{
    // Filling with -1 first means any entry that mosaic_init fails to write stays negative and
    // trips the ASSERT_GE below.
    std::fill(std::begin(mosaic_table), std::end(mosaic_table), -1);
    mosaic_init(GetParam());
    for (int i = 0; i < CANVAS_SHOWN_BYTES; i++) {
        ASSERT_GE(mosaic_table[i], 0) << "pixel " << i;
        ASSERT_LT(mosaic_table[i], CANVAS_BYTES) << "pixel " << i;
    }
}

// The sizes run from one up past both canvas sides and on to INT_MAX.
INSTANTIATE_TEST_SUITE_P(Blocks, MosaicSizes, ::testing::Values(1, 3, 40, 150, 191, 192, 320, 1000, INT_MAX),
    [](const ::testing::TestParamInfo<std::int32_t>& i) { return "Size" + std::to_string(i.param); });

TEST_F(Mosaic, Blocks40ReadOnlyTheMiddleOfTheShownSource)
{
    for (int i = 0; i < CANVAS_SHOWN_BYTES; i++) {
        // Splits the source offset back into column and row; with blocks of 40, every read must
        // fall in columns 80..259 and rows 48..159.
        const int x = mosaic_table[i] % CANVAS_W, y = mosaic_table[i] / CANVAS_W;
        ASSERT_TRUE(x >= 80 && x <= 259 && y >= 48 && y <= 159) << "pixel " << i;
    }
}

TEST_F(Mosaic, CopiesEveryShownPixelThroughTheTable)
{
    // dst starts at 0xEE so the last loop can tell that bytes past the shown area were never
    // written.
    std::vector<std::uint8_t> src(CANVAS_BYTES), dst(CANVAS_BYTES, 0xEE);
    for (int i = 0; i < CANVAS_BYTES; i++)
        src[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
    mosaic(src.data(), dst.data());
    for (int i = 0; i < CANVAS_SHOWN_BYTES; i++)
        ASSERT_EQ(dst[i], src[mosaic_table[i]]) << "pixel " << i;
    for (int i = CANVAS_SHOWN_BYTES; i < CANVAS_BYTES; i++)
        ASSERT_EQ(dst[i], 0xEE) << "hidden byte " << i;
}

}  // namespace
