// The stripes on a synthetic tile strip: where the band lands, how a tile slides in, and
// how the change cycle uses rand.
#include "effects/canvas_layout.h"
#include "effects/stripes.h"

#include <gtest/gtest.h>

#include "base/rand.h"

#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int tile_h = 47;
constexpr std::uint8_t untouched = 0xEE;

// Every byte of the strip a scrambled function of tile, row and column, so a byte in the
// canvas tells where it came from.
std::uint8_t strip_byte(int tile, int row, int col)
{
    std::uint32_t n = static_cast<std::uint32_t>((tile * tile_h + row) * 64 + col) * 2654435761u;
    return static_cast<std::uint8_t>(n >> 24);
}

struct Stripes : ::testing::Test {
    std::vector<std::uint8_t> strip = std::vector<std::uint8_t>(KOOSTE_BYTES);
    std::vector<std::uint8_t> canvas = std::vector<std::uint8_t>(CANVAS_BYTES, untouched);
    std::uint8_t* saved_kooste = kooste;

    void SetUp() override
    {
        for (int t = 0; t < 7; t++)
            for (int r = 0; r < tile_h; r++)
                for (int c = 0; c < 64; c++)
                    strip[static_cast<std::size_t>(r * KOOSTE_PITCH + 64 * t + c)] = strip_byte(t, r, c);
        kooste = strip.data();
        stripes_reset();
    }
    void TearDown() override { kooste = saved_kooste; }

    std::uint8_t at(int x, int y) const { return canvas[static_cast<std::size_t>(y * CANVAS_W + x)]; }

    // Checks the 64 bytes of canvas row y that stripe i starting at col0 of the band puts
    // there against the given tile row.
    void expect_stripe_row(int col0, int i, int y, int tile, int row) const
    {
        for (int b = 0; b < 64; b++) {
            int x = (col0 + 64 * i + b) % CANVAS_W;
            ASSERT_EQ(at(x, y), strip_byte(tile, row, b))
                << "stripe " << i << " canvas row " << y << " byte " << b << " (column " << x << ")";
        }
    }
};

// --- Where the band lands: the first call after start (count 1, stripe 1 sliding).

struct placement_case {
    const char* name;
    std::int32_t time;
    int first_col;  // left column of stripe 0
    int top;        // first canvas row of the band
};
std::ostream& operator<<(std::ostream& o, const placement_case& c)
{
    return o << c.name << ": time " << c.time << " -> column " << c.first_col << ", row " << c.top;
}

struct StripesPlacement : Stripes, ::testing::WithParamInterface<placement_case> {};

TEST_P(StripesPlacement, FirstCallDrawsBandWithStripeOneSliding)
{
    const placement_case& c = GetParam();
    stripes_osa(canvas.data(), c.time);
    ASSERT_EQ(stripe_count, 1);

    const int tiles[5] = {1, 2, 4, 5, 6};
    for (int i = 0; i < 5; i++)
        for (int r = 0; r < tile_h; r++) {
            if (i == 1 && r == 0)
                expect_stripe_row(c.first_col, i, c.top, 1, 46);   // the new tile's last row enters
            else if (i == 1)
                expect_stripe_row(c.first_col, i, c.top + r, 2, r - 1);
            else
                expect_stripe_row(c.first_col, i, c.top + r, tiles[i], r);
        }
    for (int x = 0; x < CANVAS_W; x++) {
        EXPECT_EQ(at(x, c.top - 1), untouched) << x;
        EXPECT_EQ(at(x, c.top + tile_h), untouched) << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Band, StripesPlacement, ::testing::Values(
    placement_case{"StartNoneSplit", 0, 0, 140},
    placement_case{"Time300SplitsStripe0", 300, 300, 110},
    placement_case{"Time100ReachesHiddenRows", 100, 100, 169},
    placement_case{"Time257SplitsOneByte", 257, 257, 116},
    placement_case{"Time320WrapsToZero", 320, 0, 111},
    placement_case{"NegativeTimeWrapsColumn", -1, 319, 139},
    placement_case{"LargestTime", std::numeric_limits<std::int32_t>::max(), 127, 110}),
    [](const ::testing::TestParamInfo<placement_case>& i) { return std::string(i.param.name); });

TEST_F(Stripes, SplitStripeAtTime300)
{
    stripes_osa(canvas.data(), 300);
    for (int r = 0; r < tile_h; r++) {
        int y = 110 + r;
        EXPECT_EQ(at(300, y), strip_byte(1, r, 0));
        EXPECT_EQ(at(319, y), strip_byte(1, r, 19));   // 20 bytes at the right edge
        EXPECT_EQ(at(0, y), strip_byte(1, r, 20));     // the other 44 from column 0
        EXPECT_EQ(at(43, y), strip_byte(1, r, 63));
    }
    EXPECT_EQ(at(44, 110), strip_byte(1, 46, 0));       // stripe 1 starts at 44, sliding
    EXPECT_EQ(at(44, 111), strip_byte(2, 0, 0));
}

// --- A tile sliding in: stripe 2 goes from tile 4 to tile 0 with the count c.

struct slide_case {
    const char* name;
    std::int32_t count;
    int shift;          // rows of the new tile on top
    int tile_after;     // what stripe 2 holds after the call
};
std::ostream& operator<<(std::ostream& o, const slide_case& c)
{
    return o << c.name << ": count " << c.count;
}

struct StripesSlide : Stripes, ::testing::WithParamInterface<slide_case> {};

TEST_P(StripesSlide, NewTileEntersFromTheTop)
{
    const slide_case& c = GetParam();
    stripes_blit(canvas.data(), strip.data(), 0, 0, 2, 0, c.count);

    EXPECT_EQ(stripe_tile[2], c.tile_after);
    for (int r = 0; r < tile_h; r++) {
        if (r < c.shift)
            expect_stripe_row(0, 2, r, 0, tile_h - c.shift + r);
        else
            expect_stripe_row(0, 2, r, c.tile_after, r - c.shift);
        expect_stripe_row(0, 1, r, 2, r);   // its neighbours draw plainly
        expect_stripe_row(0, 3, r, 5, r);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, StripesSlide, ::testing::Values(
    slide_case{"ZeroPlain", 0, 0, 4},
    slide_case{"FirstRow", 1, 1, 4},
    slide_case{"Halfway", 23, 23, 4},
    slide_case{"LastSlide", 46, 46, 4},
    slide_case{"CommitAt47", 47, 0, 0},
    slide_case{"PlainAfterward", 48, 0, 4},
    slide_case{"PlainLongAfter", 1500, 0, 4}),
    [](const ::testing::TestParamInfo<slide_case>& i) { return std::string(i.param.name); });

// --- The change cycle and its use of rand.

std::vector<int> draws_from(unsigned seed, int n)
{
    demo_rand_seed(seed);
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int& r : v)
        r = demo_rand();
    demo_rand_seed(seed);
    return v;
}

TEST_F(Stripes, CountFortyEightDrawsStripeThenTile)
{
    for (unsigned seed : {1u, 7u, 12345u}) {
        stripes_reset();
        std::vector<int> r = draws_from(seed, 50);
        for (int call = 1; call <= 47; call++) {
            stripes_osa(canvas.data(), call);
            ASSERT_EQ(stripe_count, call) << "seed " << seed;
        }
        EXPECT_EQ(stripe_tile[1], 1) << "the first change is kept at 47";
        stripes_osa(canvas.data(), 48);
        EXPECT_EQ(stripe_count, 48);
        EXPECT_EQ(change_stripe, r[47] % 5) << "seed " << seed;
        EXPECT_EQ(change_tile, r[48] % 7) << "seed " << seed;
        EXPECT_EQ(demo_rand(), r[49]) << "one draw a call, two at 48";
    }
}

TEST_F(Stripes, CountFallsBackOnlyAfterFortyEight)
{
    for (unsigned seed : {3u, 99u}) {
        stripes_reset();
        demo_rand_seed(seed);
        int falls = 0, extra_draws = 0;
        std::int32_t before = stripe_count;
        for (int call = 0; call < 20000; call++) {
            stripes_osa(canvas.data(), call);
            if (before + 1 == 48)
                extra_draws++;
            if (stripe_count == 0) {
                ASSERT_GE(before + 1, 49) << "seed " << seed << " call " << call;
                falls++;
            } else {
                ASSERT_EQ(stripe_count, before + 1);
            }
            ASSERT_GE(change_stripe, 0);
            ASSERT_LT(change_stripe, 5);
            ASSERT_GE(change_tile, 0);
            ASSERT_LT(change_tile, 7);
            before = stripe_count;
        }
        EXPECT_GT(falls, 5) << "the cycle keeps running";
        int next = demo_rand();
        std::vector<int> r = draws_from(seed, 20000 + extra_draws + 1);
        EXPECT_EQ(next, r.back()) << "one draw a call, two at 48";
    }
}

// The fall-back test at its edge: a seed whose draw number `draw` leaves the remainder
// `remainder` modulo 2000, then as many calls as that draw needs.
struct fallback_case {
    const char* name;
    int draw, remainder, calls;
    std::int32_t count;
};
std::ostream& operator<<(std::ostream& o, const fallback_case& c)
{
    return o << c.name << ": draw " << c.draw << " % 2000 = " << c.remainder;
}

struct StripesFallback : Stripes, ::testing::WithParamInterface<fallback_case> {};

TEST_P(StripesFallback, CountAgainstDraw)
{
    const fallback_case& c = GetParam();
    unsigned seed = 1;
    for (; seed < 200000; seed++) {
        demo_rand_seed(seed);
        int r = 0;
        for (int i = 0; i <= c.draw; i++)
            r = demo_rand();
        if (r % 2000 == c.remainder)
            break;
    }
    ASSERT_LT(seed, 200000u) << "no seed gives that draw";
    demo_rand_seed(seed);
    for (int call = 0; call < c.calls; call++)
        stripes_osa(canvas.data(), call);
    EXPECT_EQ(stripe_count, c.count);
}

// Calls 1..47 take draws 0..46, call 48 draws 47 and 48, call 49 takes draw 49.
INSTANTIATE_TEST_SUITE_P(Edges, StripesFallback, ::testing::Values(
    fallback_case{"ZeroAt47KeepsCounting", 46, 0, 47, 47},
    fallback_case{"ZeroAt49FallsBack", 49, 0, 49, 0},
    fallback_case{"OneAt49FallsBack", 49, 1, 49, 0},
    fallback_case{"TwoAt49KeepsCounting", 49, 2, 49, 49}),
    [](const ::testing::TestParamInfo<fallback_case>& i) { return std::string(i.param.name); });

TEST_F(Stripes, ResetRestartsTheCycle)
{
    for (int call = 0; call < 60; call++)
        stripes_osa(canvas.data(), call);
    stripes_reset();
    EXPECT_EQ(stripe_count, 0);
    EXPECT_EQ(change_stripe, 1);
    EXPECT_EQ(change_tile, 1);
    const std::int32_t tiles[5] = {1, 2, 4, 5, 6};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(stripe_tile[i], tiles[i]);
}

} // namespace
