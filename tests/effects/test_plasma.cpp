// The plasma's wave table and the blocks it draws at hand-checked times.
#include "effects/plasma.h"

#include "effects/canvas_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Plasma : ::testing::Test {
    // Each test starts with plasma_table filled by init_plasma, and the expected values below are
    // read from it.
    void SetUp() override { init_plasma(); }
};

TEST_F(Plasma, TableStartsAt94And99AndStaysWithin2To124)
{
    EXPECT_EQ(plasma_table[0], 94);
    EXPECT_EQ(plasma_table[1], 99);
    // All 256 entries lie in 2..124, so the sum of any two fits in a byte (at most 248).
    for (int i = 0; i < 256; i++) {
        EXPECT_GE(plasma_table[i], 2) << "entry " << i;
        EXPECT_LE(plasma_table[i], 124) << "entry " << i;
    }
}

// Block (bx, by) at time t is the sum of the table entries ia and ib.
struct block_case { const char* name; std::int32_t t; int bx, by, ia, ib; };
std::ostream& operator<<(std::ostream& o, const block_case& c)
{
    return o << c.name << ": t " << c.t << " block (" << c.bx << ", " << c.by << ") = entries " << c.ia << " + "
             << c.ib;
}

struct PlasmaBlocks : Plasma, ::testing::WithParamInterface<block_case> {};

TEST_P(PlasmaBlocks, FourPixelsHoldTheSumOfTwoEntries)
{
    const block_case& c = GetParam();
    std::vector<std::uint8_t> canvas(CANVAS_BYTES, 0);
    plasma(canvas.data(), c.t);
    const int want = plasma_table[c.ia] + plasma_table[c.ib];
    // Block (bx, by) covers the 2 × 2 pixels whose top left is column 2 × bx, row 2 × by.
    const int at = 2 * c.by * CANVAS_W + 2 * c.bx;
    EXPECT_EQ(canvas[at], want);
    EXPECT_EQ(canvas[at + 1], want);
    EXPECT_EQ(canvas[at + CANVAS_W], want);
    EXPECT_EQ(canvas[at + CANVAS_W + 1], want);
}

// At t = 0 the steps are da 22, db 410 and dbr 228; at t = 1 they are 23, 418 and 239.
INSTANTIATE_TEST_SUITE_P(Times, PlasmaBlocks, ::testing::Values(
    block_case{"Time0Origin", 0, 0, 0, 0, 0},
    block_case{"Time0SecondColumn", 0, 1, 0, 0, 1},
    block_case{"Time0ThirdColumn", 0, 2, 0, 0, 3},
    block_case{"Time0SecondRow", 0, 0, 1, 2, 0},
    block_case{"Time0LastBlockWrapsTheTable", 0, 159, 95, 203, 83},
    block_case{"Time1Origin", 1, 0, 0, 2, 1},
    block_case{"Time1SecondColumn", 1, 1, 0, 2, 2},
    block_case{"Time1SecondRow", 1, 0, 1, 4, 1},
    block_case{"NegativeTimeWrapsBelowZero", -1, 0, 0, 254, 255},
    block_case{"LargeTimeWrapsTheStart", 10000000, 0, 0, 0, 128},
    block_case{"LargestTime", INT_MAX, 0, 0, 254, 255}),
    [](const ::testing::TestParamInfo<block_case>& i) { return std::string(i.param.name); });

TEST_F(Plasma, Time0OriginIs188AndNextBlockIs193)
{
    std::vector<std::uint8_t> canvas(CANVAS_BYTES, 0);
    plasma(canvas.data(), 0);
    // 188 is entry 0 twice, 94 + 94, and 193 is entries 0 and 1, 94 + 99, matching Time0Origin and
    // Time0SecondColumn.
    EXPECT_EQ(canvas[0], 188);
    EXPECT_EQ(canvas[2], 193);
}

class PlasmaTimes : public Plasma, public ::testing::WithParamInterface<std::int32_t> {};

// Every call paints the whole shown area in 2 x 2 blocks from the time alone, and stops there.
TEST_P(PlasmaTimes, SameTimeSamePictureInBlocksShownRowsOnly)
{
    // The two canvases start with different bytes and b is drawn at another time first, so equal
    // shown areas prove the picture depends on the time alone.
    std::vector<std::uint8_t> a(CANVAS_BYTES, 0x01), b(CANVAS_BYTES, 0xFE);
    plasma(a.data(), GetParam());
    plasma(b.data(), 12345);
    plasma(b.data(), GetParam());
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + CANVAS_SHOWN_BYTES, b.begin()));
    // Every 2 × 2 block starting at an even row and column must hold one value.
    for (int y = 0; y < CANVAS_SHOWN_H; y += 2)
        for (int x = 0; x < CANVAS_W; x += 2) {
            const int at = y * CANVAS_W + x;
            ASSERT_EQ(a[at + 1], a[at]) << x << "," << y;
            ASSERT_EQ(a[at + CANVAS_W], a[at]) << x << "," << y;
            ASSERT_EQ(a[at + CANVAS_W + 1], a[at]) << x << "," << y;
        }
    // Bytes past the shown rows keep each canvas's own fill, so plasma wrote nothing there.
    for (int i = CANVAS_SHOWN_BYTES; i < CANVAS_BYTES; i++) {
        ASSERT_EQ(a[i], 0x01) << "hidden byte " << i;
        ASSERT_EQ(b[i], 0xFE) << "hidden byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Times, PlasmaTimes, ::testing::Values(0, 1, 157, 4000, -300),
    [](const ::testing::TestParamInfo<std::int32_t>& i) {
        // Test names may hold only letters, digits and underscores, so a negative time is spelled
        // with Minus.
        return i.param < 0 ? "TimeMinus" + std::to_string(-i.param) : "Time" + std::to_string(i.param);
    });

}  // namespace
