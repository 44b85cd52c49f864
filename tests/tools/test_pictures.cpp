// The generated pictures: the gear texture, the tile strip, the final picture in build/data,
// and the glyph picture kirjaimet2 compiled into the program.
#include "core/loader.h"
#include "tests/support/print.h"
#include "effects/kirjaimet2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// path is relative to the build folder, which holds data/.
std::vector<unsigned char> read_data(const std::string& path)
{
    // DEMO_BINARY_DIR comes from the build. A file that cannot be opened reads as an empty vector,
    // so the size checks fail instead of crashing.
    std::ifstream in(std::string(DEMO_BINARY_DIR) + "/" + path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using picture_case = data_file;

// Only entries with no frames and a nonzero size count as pictures. The animations (frames > 0)
// are left to the video tests.
std::vector<picture_case> pictures()
{
    std::vector<picture_case> v;
    for (const data_file& d : data_files)
        if (d.frames == 0 && d.size > 0)
            v.push_back(d);
    return v;
}

class PictureFile : public ::testing::TestWithParam<picture_case> {};

// That a second generator run writes the same bytes is checked for all files at once.
TEST_P(PictureFile, HasItsLayoutsSize)
{
    const picture_case& c = GetParam();
    EXPECT_EQ(read_data(std::string("data/") + c.name).size(), c.size);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureFile, ::testing::ValuesIn(pictures()),
    [](const ::testing::TestParamInfo<picture_case>& info) {
        std::string n = info.param.name;
        // The test is named by the file name up to its first dot, since a test name may not hold a
        // dot: "ratas.raw" gives "ratas".
        return n.substr(0, n.find('.'));
    });

TEST(Gear, TransparentOutsideItsDiscAndOrSafe)
{
    std::vector<unsigned char> t = read_data("data/ratas.raw");
    ASSERT_EQ(t.size(), 65536u);
    int inked = 0;
    for (int v = 0; v < 256; v++)
        for (int u = 0; u < 256; u++) {
            unsigned char p = t[u + 256 * v];
            // d2 is the squared distance from the centre (128, 128). Anything beyond radius 127
            // must be zero. For example, corner (0, 0) has d2 = 32768, which is more than 16129.
            int d2 = (u - 128) * (u - 128) + (v - 128) * (v - 128);
            if (d2 > 127 * 127) {
                EXPECT_EQ(p, 0) << "at " << u << ", " << v;
            }
            // bit 7 stays clear, so the OR of two gears never exceeds 127
            EXPECT_LT(p, 128) << "at " << u << ", " << v;
            inked += p != 0;
        }
    EXPECT_EQ(t[128 + 256 * 128], 0) << "the axle hole is see-through";
    // The inked pixels must be more than 16384 and fewer than 39321 of the 65536.
    EXPECT_GT(inked, 65536 / 4);
    EXPECT_LT(inked, 65536 * 3 / 5);
}

TEST(Tiles, ReadInBlackAndWhiteUnderTheSteepRamp)
{
    std::vector<unsigned char> k = read_data("data/kooste.raw");
    ASSERT_EQ(k.size(), 448u * 47);
    // The strip is seven tiles of 64 columns each, side by side (448 columns), all 47 rows high.
    for (int tile = 0; tile < 7; tile++) {
        int white = 0, grey = 0;
        for (int y = 0; y < 47; y++)
            for (int x = 64 * tile; x < 64 * tile + 64; x++) {
                unsigned char p = k[448 * y + x];
                // The only grey allowed lies in 121..135. Every other pixel must be pure black or
                // pure white.
                bool steep_grey = p >= 121 && p <= 135;
                EXPECT_TRUE(p == 0 || p == 255 || steep_grey) << int(p);
                white += p == 255;
                grey += steep_grey;
            }
        // Per tile of 3008 pixels, white must fall between 376 and 2632, and grey must stay under
        // 601.
        EXPECT_GT(white, 64 * 47 / 8) << "tile " << tile;
        EXPECT_LT(white, 64 * 47 * 7 / 8) << "tile " << tile;
        EXPECT_LT(grey, 64 * 47 / 5) << "tile " << tile << " has only antialiased edges in grey";
    }
}

TEST(FinalPicture, UsesTheGreyRange)
{
    std::vector<unsigned char> q = read_data("data/quendal.raw");
    ASSERT_EQ(q.size(), 320u * 192);
    // The set holds the distinct grey levels used. The darkest must be 0, the brightest at least
    // 250, and there must be more than 150 of them.
    std::set<unsigned char> levels(q.begin(), q.end());
    EXPECT_EQ(*levels.begin(), 0);
    EXPECT_GE(*levels.rbegin(), 250);
    EXPECT_GT(levels.size(), 150u);
}

TEST(GlyphPicture, RecordFieldsAndGreyPixels)
{
    EXPECT_EQ(kirjaimet2.width, 256u);
    EXPECT_EQ(kirjaimet2.height, 25u);
    EXPECT_EQ(kirjaimet2.bytes_per_pixel, 3u);
    // 256 x 25 pixels of 3 bytes make 19200 bytes, and one further byte follows them, which must
    // be zero.
    ASSERT_EQ(sizeof kirjaimet2.pixel_data, 19201u);
    EXPECT_EQ(kirjaimet2.pixel_data[19200], 0);
    for (int i = 0; i < 256 * 25; i++) {
        const std::uint8_t* p = kirjaimet2.pixel_data + 3 * i;
        ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "pixel " << i;
    }
}

TEST(GlyphPicture, EachGlyphIsBrightStrokesWithSmoothEdgesOnBlack)
{
    for (int g = 0; g < 8; g++) {
        int bright = 0, edge = 0;
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 32; x++) {
                // Glyph g is read from columns 32g..32g+31 of rows 0..23, so the 8 glyphs span the
                // 256 columns. The red byte stands for the pixel, since all three are equal.
                int r = kirjaimet2.pixel_data[3 * (32 * g + x + 256 * y)];
                bright += r >= 240;
                edge += r > 16 && r < 240;
                // Only the top row and the left and right columns must stay dark. Row 23 and row
                // 24 are not checked.
                if (y == 0 || x == 0 || x == 31) {
                    EXPECT_LT(r, 16) << "glyph " << g << " touches its cell's border";
                }
            }
        EXPECT_GT(bright, 32 * 24 / 8) << "glyph " << g;
        EXPECT_LT(bright, 32 * 24 * 2 / 3) << "glyph " << g;
        EXPECT_GT(edge, 20) << "glyph " << g;
    }
}

}  // namespace
