// The fire filter: owns the three blend tables, the row-offset table and the feedback
// canvas, which holds the last blended frame turned and magnified about (160, 120).
// Main thread only.
#include "effects/kokko.h"

#include <cmath>
#include <cstring>

#include "base/maths.h"
#include "effects/canvas_layout.h"

namespace {

struct kokko_tables {
    std::uint8_t kerto_taulu1[65536]{};
    std::uint8_t kerto_taulu2[65536]{};
    std::uint8_t kerto_taulu3[65536]{};
    std::int32_t kertaa_320[256]{};
};
constinit kokko_tables kokko_built;

struct kokko_state {
    std::uint8_t old_screen[CANVAS_SHOWN_BYTES]{};   // the feedback canvas
    // Whether the first call, which fills the tables and clears old_screen, has happened:
    // false at start, rather than a flag "first" that starts true, so that the whole
    // state starts zero and stays out of the program file.
    bool first_done = false;
};
constinit kokko_state kokko_st;

}  // namespace

std::uint8_t (&kerto_taulu1)[65536] = kokko_built.kerto_taulu1;
std::uint8_t (&kerto_taulu2)[65536] = kokko_built.kerto_taulu2;
std::uint8_t (&kerto_taulu3)[65536] = kokko_built.kerto_taulu3;
std::int32_t (&kertaa_320)[256] = kokko_built.kertaa_320;

namespace {

constexpr double RADIANS_PER_HALF_DEGREE = 0.008726646259971648;   // pi / 360
constexpr std::int64_t CENTRE_U = 160 * 256;                         // column 160 in 1/256 pixel
constexpr std::int64_t CENTRE_V = 120 * 256;                         // row 120
constexpr std::uint64_t SOURCE_V_END = CANVAS_SHOWN_H * 256;         // first position below the shown rows

std::uint8_t clip(std::int32_t v)
{
    return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

// c * step truncated toward zero. |c| <= 1, so the product lies within +-2^31 and
// always fits 64 bits, where 2^31 itself would not fit 32.
std::int64_t fixed_step(double c, std::int32_t step)
{
    return static_cast<std::int64_t>(c * step);
}

}  // namespace

// The fire filter's tables.
void init_filter()
{
    for (std::int32_t o = 0; o < 256; o++)
        for (std::int32_t n = 0; n < 256; n++) {
            kerto_taulu1[o * 256 + n] = clip((90 * o) / 100 + n / 5);
            kerto_taulu2[o * 256 + n] = clip(o / 2 + n / 2);
            kerto_taulu3[o * 256 + n] = clip((90 * o) / 100 + n / 10);
        }
    for (std::int32_t k = 0; k < 256; k++)
        kertaa_320[k] = CANVAS_W * k;
}

// Positions run in 1/256 source pixel as 64-bit two's-complement words, added without
// overflow traps: for any caller's steps and canvas sizes they are exact. A pixel is
// taken only when its source row is one of the shown rows and its whole address lies
// in the shown canvas; otherwise the destination keeps what it held. Within the shown
// rows a column just outside 0 .. 319 reads the end of the row above or the start of
// the row below.
void zoom(std::uint8_t* dst, const std::uint8_t* src, std::int32_t width, std::int32_t height, std::int32_t zx,
          std::int32_t zy, std::int32_t angle)
{
    double r = (2.0 * angle) * RADIANS_PER_HALF_DEGREE;
    double c = demo_cos(r);
    double s = demo_sin(r);
    std::int64_t ux = fixed_step(c, zx);
    std::int64_t vx = fixed_step(-s, zy);
    std::int64_t uy = fixed_step(s, zx);
    std::int64_t vy = fixed_step(c, zy);
    std::uint64_t row_u = static_cast<std::uint64_t>(CENTRE_U - 160 * ux - 120 * uy);
    std::uint64_t row_v = static_cast<std::uint64_t>(CENTRE_V - 160 * vx - 120 * vy);

    for (std::int32_t y = 0; y < height; y++) {
        std::uint64_t u = row_u;
        std::uint64_t v = row_v;
        for (std::int32_t x = 0; x < width; x++) {
            // 0 < v < 192 * 256: a source position of exactly 0 counts as outside, so at
            // scale 256 and angle 0 destination row 0 is never written and the feedback's
            // top row keeps its first blend. The fire's look depends on this.
            if (v - 1 < SOURCE_V_END - 1) {
                std::int64_t at = kertaa_320[v >> 8] + (static_cast<std::int64_t>(u) >> 8);
                if (static_cast<std::uint64_t>(at) < static_cast<std::uint64_t>(CANVAS_SHOWN_BYTES))
                    *dst = src[at];
            }
            dst++;
            u += static_cast<std::uint64_t>(ux);
            v += static_cast<std::uint64_t>(vx);
        }
        row_u += static_cast<std::uint64_t>(uy);
        row_v += static_cast<std::uint64_t>(vy);
    }
}

void filter_kokko(std::uint8_t* canvas, std::int32_t, std::int32_t scale, std::int32_t angle, std::int32_t mode)
{
    std::uint8_t* old_screen = kokko_st.old_screen;
    if (!kokko_st.first_done) {
        init_filter();
        std::memset(old_screen, 0, sizeof kokko_st.old_screen);
        kokko_st.first_done = true;
    }
    const std::uint8_t* table = mode == 0 ? kerto_taulu1 : mode == 1 ? kerto_taulu2 : kerto_taulu3;
    for (std::int32_t p = 0; p < CANVAS_SHOWN_BYTES; p++)
        canvas[p] = table[(old_screen[p] << 8) + canvas[p]];
    zoom(old_screen, canvas, CANVAS_W, CANVAS_SHOWN_H, scale, scale, angle);
}

const std::uint8_t* kokko_feedback()
{
    return kokko_st.old_screen;
}

void kokko_reset()
{
    state_reset(kokko_st);
    state_reset(kokko_built);
}

void kokko_regions(state_region region) { state_regions(kokko_st, region); }

void kokko_table_regions(state_region region) { state_regions(kokko_built, region); }
