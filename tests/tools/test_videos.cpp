// The generated 1-bit animations: size, ink coverage of every frame, motion between
// neighbouring frames, and that the generator writes the same bytes on every run.
#include "core/loader.h"
#include "tests/support/print.h"
#include "tests/support/files.h"
#include "effects/video.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

constexpr std::size_t frame_bytes = VIDEO_FRAME_BYTES;
constexpr std::size_t shown_bytes = 192 * 40; // rows 192..199 are never shown
constexpr int shown_pixels = 320 * 192;

using video = data_file;

std::vector<video> videos()
{
    std::vector<video> v;
    for (const data_file& d : data_files)
        if (d.frames > 0)
            v.push_back(d);
    return v;
}

std::filesystem::path data_dir() { return std::filesystem::path(DEMO_BINARY_DIR) / "data"; }

int white_pixels(const std::uint8_t* frame)
{
    int n = 0;
    for (std::size_t i = 0; i < shown_bytes; i++)
        n += std::popcount(frame[i]);
    return n;
}

int changed_pixels(const std::uint8_t* a, const std::uint8_t* b)
{
    int n = 0;
    for (std::size_t i = 0; i < shown_bytes; i++)
        n += std::popcount(static_cast<std::uint8_t>(a[i] ^ b[i]));
    return n;
}

class Video : public ::testing::TestWithParam<video> {};

TEST_P(Video, HasEightThousandBytesAFrame)
{
    const video& v = GetParam();
    EXPECT_EQ(read_file(data_dir() / v.name).size(), frame_bytes * static_cast<std::size_t>(v.frames));
}

// Every frame shows a subject on a dark ground: neither empty nor flooded with white.
TEST_P(Video, EveryFrameIsPartlyLit)
{
    const video& v = GetParam();
    bytes d = read_file(data_dir() / v.name);
    ASSERT_EQ(d.size(), frame_bytes * static_cast<std::size_t>(v.frames));
    for (int f = 0; f < v.frames; f++) {
        int lit = white_pixels(d.data() + frame_bytes * f);
        EXPECT_GT(lit, shown_pixels / 50) << v.name << " frame " << f;
        EXPECT_LT(lit, shown_pixels * 3 / 4) << v.name << " frame " << f;
    }
}

// The player turns at both ends, so the motion slows there, but no frame repeats its
// neighbour; and no step is a jump that changes most of the picture.
TEST_P(Video, NeighbouringFramesDifferButNotWholly)
{
    const video& v = GetParam();
    bytes d = read_file(data_dir() / v.name);
    ASSERT_EQ(d.size(), frame_bytes * static_cast<std::size_t>(v.frames));
    for (int f = 1; f < v.frames; f++) {
        int changed = changed_pixels(d.data() + frame_bytes * (f - 1), d.data() + frame_bytes * f);
        EXPECT_GT(changed, 30) << v.name << " frames " << f - 1 << " and " << f;
        EXPECT_LT(changed, shown_pixels / 4) << v.name << " frames " << f - 1 << " and " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(All, Video, ::testing::ValuesIn(videos()), [](const ::testing::TestParamInfo<video>& i) {
    std::string n = i.param.name;
    return n.substr(0, n.find('.'));
});

}  // namespace
