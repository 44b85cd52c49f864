// The show's generator against the C library's own rand, which on the desktop is glibc's:
// the same draws from the unseeded start, from every seed, after a reset, and from a
// copied state.
#include <gtest/gtest.h>

#include "base/rand.h"

#include <cstdlib>

namespace {

// glibc's rand after srand(1), which is where an unseeded program starts.
struct Rand : ::testing::Test {
    void SetUp() override
    {
        std::srand(1);
        demo_rand_reset();
    }
    void TearDown() override { std::srand(1); }
};

TEST_F(Rand, GivesGlibcsUnseededSequence)
{
    // Far past the 369,000 draws of one show, and through many wraps of the table.
    for (int i = 0; i < 2000000; i++)
        ASSERT_EQ(demo_rand(), std::rand()) << "draw " << i;
}

TEST_F(Rand, EverySeedStartsGlibcsSequenceForThatSeed)
{
    // 0 counts as 1 in glibc; the largest seeds are negative as its 32-bit signed word.
    for (unsigned seed : {0u, 2u, 7u, 4242u, 0x7fffffffu, 0x80000000u, 0xffffffffu}) {
        std::srand(seed);
        demo_rand_seed(seed);
        for (int i = 0; i < 20000; i++)
            ASSERT_EQ(demo_rand(), std::rand()) << "seed " << seed << ", draw " << i;
    }
}

TEST_F(Rand, HandKnownFirstDraws)
{
    // The first draws of glibc's unseeded rand, as every C program on Debian prints them.
    EXPECT_EQ(demo_rand(), 1804289383);
    EXPECT_EQ(demo_rand(), 846930886);
    EXPECT_EQ(demo_rand(), 1681692777);
}

TEST_F(Rand, ACopiedStateGoesOnAsTheOriginal)
{
    for (int i = 0; i < 1000; i++)
        demo_rand();
    const demo_rand_state saved = demo_rand_st;
    std::int32_t next[50];
    for (std::int32_t& v : next)
        v = demo_rand();
    demo_rand_reset();
    EXPECT_EQ(demo_rand(), 1804289383) << "the reset goes back to the start";
    demo_rand_st = saved;
    for (std::int32_t v : next)
        ASSERT_EQ(demo_rand(), v);
}

}  // namespace
