// The stripes: a band of five tiles from the strip `kooste` that scrolls right, bobs on a
// sine and every so often slides a rand-chosen tile into one stripe. Owns the change cycle
// (count, changing stripe and tile, the tile of each stripe). Main thread only.
#include "effects/stripes.h"

#include "base/maths.h"
#include "base/rand.h"
#include "effects/canvas_layout.h"

#include <cmath>
#include <cstring>

std::uint8_t* kooste;

namespace {

struct stripes_state {
    std::int32_t stripe_count = 0;
    std::int32_t change_stripe = 1;   // the first change starts on the first call: stripe 1
    std::int32_t change_tile = 1;     // slides from tile 2 to tile 1
    std::int32_t stripe_tile[5] = {1, 2, 4, 5, 6};
};
constinit stripes_state stripes_st;

}  // namespace

std::int32_t& stripe_count = stripes_st.stripe_count;
std::int32_t& change_stripe = stripes_st.change_stripe;
std::int32_t& change_tile = stripes_st.change_tile;
std::int32_t (&stripe_tile)[5] = stripes_st.stripe_tile;

namespace {

constexpr int tile_w = 64;
constexpr int tile_h = 47;
constexpr int stripes = 5;
constexpr int slide_end = 47;      // count at which the sliding stripe keeps its new tile
constexpr int draw_count = 48;     // count at which the next stripe and tile are drawn
constexpr int pause_spread = 2000; // the pause after a change grows by 1/2000 a call

// Bob of the band: sine of time at 3.1415 * 0.005 radians a unit, 30 rows each way
// around row 140, one period in about 400 units.
constexpr double bob_rate = 0.015707500000000003;
static_assert(bob_rate == 3.1415 * 0.005);
constexpr double bob_rows = 30, bob_centre = 140;

// One tile row to the canvas row at col, split at the right edge of the canvas.
void put_row(std::uint8_t* row, int col, const std::uint8_t* src)
{
    int right = CANVAS_W - col;
    if (right >= tile_w) {
        std::memcpy(row + col, src, tile_w);
    } else {
        std::memcpy(row + col, src, static_cast<std::size_t>(right));
        std::memcpy(row, src + right, static_cast<std::size_t>(tile_w - right));
    }
}

} // namespace

void stripes_reset() { state_reset(stripes_st); }

void stripes_regions(state_region region) { state_regions(stripes_st, region); }

void stripes_osa(std::uint8_t* canvas, std::int32_t time)
{
    stripe_count += 1;
    if (stripe_count == draw_count) {
        change_stripe = demo_rand() % stripes;
        change_tile = demo_rand() % 7;
    } else {
        int r = demo_rand();
        if (stripe_count > r % pause_spread + slide_end)
            stripe_count = 0;
    }
    int y = static_cast<int>(std::fma(demo_sin(time * bob_rate), bob_rows, bob_centre));
    stripes_blit(canvas, kooste, time, y, change_stripe, change_tile, stripe_count);
}

void stripes_blit(std::uint8_t* canvas, const std::uint8_t* strip, std::int32_t x, std::int32_t y, std::int32_t s,
                  std::int32_t k, std::int32_t c)
{
    if (c == slide_end)
        stripe_tile[s] = k;
    bool sliding = c >= 1 && c < slide_end;

    // A negative x wraps like the band would if time ran on backwards.
    int col = x % CANVAS_W;
    if (col < 0)
        col += CANVAS_W;

    for (int i = 0; i < stripes; i++) {
        std::uint8_t* row = canvas + static_cast<std::ptrdiff_t>(y) * CANVAS_W;
        const std::uint8_t* old_tile = strip + tile_w * stripe_tile[i];
        int r = 0;
        if (sliding && i == s) {
            const std::uint8_t* src = strip + tile_w * k + (tile_h - c) * KOOSTE_PITCH;
            for (; r < c; r++, row += CANVAS_W, src += KOOSTE_PITCH)
                put_row(row, col, src);
        }
        for (const std::uint8_t* src = old_tile; r < tile_h; r++, row += CANVAS_W, src += KOOSTE_PITCH)
            put_row(row, col, src);
        col += tile_w;
        if (col >= CANVAS_W)
            col -= CANVAS_W;
    }
}
