// The moving-average blur: single runs along a row and down a column, regions inside
// larger buffers, empty regions, and the quotient table.
#include "effects/maf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

bytes flat(std::size_t n, std::uint8_t v)
{
    return bytes(n, v);
}

bytes spike(std::size_t n, std::size_t at, std::uint8_t v)
{
    bytes b(n, 0);
    b[at] = v;
    return b;
}

bytes varied(std::size_t n)
{
    bytes b(n);
    for (std::size_t i = 0; i < n; i++)
        b[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return b;
}

bytes join(std::initializer_list<bytes> parts)
{
    bytes all;
    for (const bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct run_case {
    std::string name;
    bytes in;
    std::int32_t window;
    bytes out;
};
std::ostream& operator<<(std::ostream& o, const run_case& c)
{
    return o << c.name << " (" << c.in.size() << " pixels, window " << c.window << ")";
}

class MafRun : public ::testing::TestWithParam<run_case> {
protected:
    void SetUp() override { init_maf(); }
    // Pixels around the run in the source are 9, so a read outside the run shows in the
    // output; pixels around it in the destination are 0xEE and must stay so.
    static constexpr std::uint8_t AROUND = 9;
    static constexpr std::uint8_t UNWRITTEN = 0xEE;
};

// The run is row 1, columns 1 .. n of a buffer three rows high with one spare column at
// each end.
TEST_P(MafRun, AlongARow)
{
    const run_case& c = GetParam();
    auto n = static_cast<std::int32_t>(c.in.size());
    std::int32_t pitch = n + 2;
    bytes src(3u * pitch, AROUND), dst(3u * pitch, UNWRITTEN), want(3u * pitch, UNWRITTEN);
    std::copy(c.in.begin(), c.in.end(), src.begin() + pitch + 1);
    std::copy(c.out.begin(), c.out.end(), want.begin() + pitch + 1);
    horiz_maf(src.data(), dst.data(), 1, 1, 1, 1, n, 1, pitch, 3, c.window);
    EXPECT_EQ(dst, want);
}

// The same run transposed: column 1, rows 1 .. n of a buffer three bytes wide.
TEST_P(MafRun, DownAColumn)
{
    const run_case& c = GetParam();
    auto n = static_cast<std::int32_t>(c.in.size());
    constexpr std::int32_t pitch = 3;
    bytes src(pitch * (n + 2u), AROUND), dst(pitch * (n + 2u), UNWRITTEN), want(dst);
    for (std::int32_t i = 0; i < n; i++) {
        src[pitch * (i + 1u) + 1] = c.in[i];
        want[pitch * (i + 1u) + 1] = c.out[i];
    }
    vert_maf(src.data(), dst.data(), 1, 1, 1, 1, 1, n, pitch, n + 2, c.window);
    EXPECT_EQ(dst, want);
}

INSTANTIATE_TEST_SUITE_P(Runs, MafRun, ::testing::Values(
    run_case{"WindowOneCopies", varied(50), 1, varied(50)},
    run_case{"Flat199WindowFive", flat(320, 199), 5, join({{117, 156}, flat(316, 195), {156, 117}})},
    run_case{"Flat199WindowFour", flat(320, 199), 4, join({{147}, flat(317, 196), {147, 98}})},
    run_case{"SpikeSpreadsEvenlyUnderAnOddWindow", spike(11, 5, 250), 5, join({flat(3, 0), flat(5, 50), flat(3, 0)})},
    run_case{"SpikeSpreadsFurtherLeftUnderAnEvenWindow", spike(11, 5, 250), 4,
             join({flat(3, 0), flat(4, 62), flat(4, 0)})},
    run_case{"WindowAsLongAsTheRun", flat(5, 100), 5, {60, 80, 100, 80, 60}},
    run_case{"WindowZeroCopies", varied(20), 0, varied(20)},
    run_case{"NegativeWindowCopies", varied(20), INT_MIN, varied(20)},
    run_case{"WindowLongerThanTheRunTakesItsLength", flat(5, 100), 9, {60, 80, 100, 80, 60}},
    run_case{"WindowBeyondTheTableTakesTheLongest", join({flat(350, 255), varied(350)}), INT_MAX, flat(700, 0)}),
    [](const ::testing::TestParamInfo<run_case>& i) { return i.param.name; });

class MafRegion : public ::testing::Test {
protected:
    void SetUp() override { init_maf(); }
};

// Four rows of eight, flat at 30, 60, 90 and 120, blurred with window 3 from (1, 2) of a
// buffer of pitch 10 to (2, 0) of another: every run fades by one pixel at both ends.
TEST_F(MafRegion, RowsOfARegionAreFilteredOnTheirOwn)
{
    constexpr std::int32_t pitch = 10;
    bytes src(pitch * 7, 200), dst(pitch * 7, 0xEE), want(dst);
    for (std::int32_t r = 0; r < 4; r++) {
        auto v = static_cast<std::uint8_t>(30 * (r + 1));
        auto third = static_cast<std::uint8_t>(v / 3);
        for (std::int32_t i = 0; i < 8; i++) {
            src[(2 + r) * pitch + 1 + i] = v;
            want[r * pitch + 2 + i] = static_cast<std::uint8_t>(third * (i == 0 || i == 7 ? 2 : 3));
        }
    }
    horiz_maf(src.data(), dst.data(), 1, 2, 2, 0, 8, 4, pitch, 7, 3);
    EXPECT_EQ(dst, want);

    // The same picture turned a quarter: columns of the region, down the buffer.
    bytes tsrc(pitch * 10, 200), tdst(pitch * 10, 0xEE), twant(tdst);
    for (std::int32_t r = 0; r < 4; r++)
        for (std::int32_t i = 0; i < 8; i++) {
            tsrc[(1 + i) * pitch + 2 + r] = src[(2 + r) * pitch + 1 + i];
            twant[(2 + i) * pitch + r] = want[r * pitch + 2 + i];
        }
    vert_maf(tsrc.data(), tdst.data(), 2, 1, 0, 2, 4, 8, pitch, 10, 3);
    EXPECT_EQ(tdst, twant);
}

struct empty_case { std::int32_t w, h; };
std::ostream& operator<<(std::ostream& o, const empty_case& c)
{
    return o << c.w << " x " << c.h;
}

class MafEmpty : public ::testing::TestWithParam<empty_case> {
protected:
    void SetUp() override { init_maf(); }
};

TEST_P(MafEmpty, WritesNothing)
{
    const empty_case& c = GetParam();
    bytes src(64, 100), dst(64, 0xEE);
    horiz_maf(src.data(), dst.data(), 0, 0, 0, 0, c.w, c.h, 8, 8, 3);
    vert_maf(src.data(), dst.data(), 0, 0, 0, 0, c.w, c.h, 8, 8, 3);
    EXPECT_EQ(dst, bytes(64, 0xEE));
}

INSTANTIATE_TEST_SUITE_P(Regions, MafEmpty,
    ::testing::Values(empty_case{8, 0}, empty_case{0, 8}, empty_case{8, -1}, empty_case{-1, 8}, empty_case{0, 0}),
    [](const ::testing::TestParamInfo<empty_case>& i) {
        // Through a stream: GCC 12 at -O3 takes "W" + std::string for an overlapping copy.
        std::ostringstream name;
        auto dim = [&](std::int32_t d) { name << (d < 0 ? "Minus" : "") << (d < 0 ? -d : d); };
        name << "W";
        dim(i.param.w);
        name << "H";
        dim(i.param.h);
        return name.str();
    });

struct quotient_case { std::int32_t window, value, quotient; };
std::ostream& operator<<(std::ostream& o, const quotient_case& c)
{
    return o << "row " << c.window << " column " << c.value;
}

class MafTable : public ::testing::TestWithParam<quotient_case> {
protected:
    void SetUp() override { init_maf(); }
};

TEST_P(MafTable, Entry)
{
    const quotient_case& c = GetParam();
    EXPECT_EQ(maf_divtable[c.window * 256 + c.value], c.quotient);
}

INSTANTIATE_TEST_SUITE_P(Corners, MafTable, ::testing::Values(
    quotient_case{0, 0, 255}, quotient_case{0, 255, 255}, quotient_case{1, 0, 0}, quotient_case{1, 173, 173},
    quotient_case{1, 255, 255}, quotient_case{2, 255, 127}, quotient_case{5, 199, 39}, quotient_case{255, 255, 1},
    quotient_case{256, 255, 0}, quotient_case{639, 255, 0}, quotient_case{640, 0, 0}, quotient_case{640, 255, 0}),
    [](const ::testing::TestParamInfo<quotient_case>& i) {
        return "Row" + std::to_string(i.param.window) + "Value" + std::to_string(i.param.value);
    });

}  // namespace
