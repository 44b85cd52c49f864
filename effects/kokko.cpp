// The fire filter: owns the three blend tables, the row-offset table and the feedback
// canvas, which holds the last blended frame turned and magnified about (160, 120).
// Main thread only.
#include "effects/kokko.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// Sizes and steps up to 2^20 keep every position of a zoom within 2^42.
constexpr std::int32_t SMALL_SIZE_MAX = 1 << 20;
constexpr std::int64_t SMALL_STEP_MAX = 1 << 20;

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

namespace {

// Whether a byte address lies in the shown canvas.
bool in_shown(std::int64_t at)
{
    return static_cast<std::uint64_t>(at) < static_cast<std::uint64_t>(CANVAS_SHOWN_BYTES);
}

}  // namespace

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

    if (std::max({width, height}) <= SMALL_SIZE_MAX &&
        std::max({std::abs(ux), std::abs(vx), std::abs(uy), std::abs(vy)}) <= SMALL_STEP_MAX) {
        // Small steps, as the scenes use: positions stay far inside 64 bits, so they are
        // plain signed numbers, and a row is read in runs of pixels from one source row
        // each (the whole row when unturned).
        for (std::int32_t y = 0; y < height; y++, dst += width) {
            auto u = static_cast<std::int64_t>(row_u + static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(uy));
            auto v = static_cast<std::int64_t>(row_v + static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(vy));
            for (std::int32_t x = 0; x < width;) {
                if (v < 1 || v >= static_cast<std::int64_t>(SOURCE_V_END)) {
                    x++;
                    u += ux;
                    v += vx;
                    continue;
                }
                // The pixels from x on whose source stays in row v / 256.
                const std::int64_t first = std::max<std::int64_t>(1, v & ~std::int64_t{255});
                const std::int64_t last = std::min<std::int64_t>(SOURCE_V_END - 1, v | 255);
                std::int64_t n = vx > 0 ? (last - v) / vx + 1 : vx < 0 ? (v - first) / -vx + 1 : width - x;
                n = std::min<std::int64_t>(n, width - x);
                const std::int64_t row = kertaa_320[v >> 8];
                std::uint8_t* out = dst + x;
                // u runs one way, so the run's first and last address bound the rest.
                if (in_shown(row + (u >> 8)) && in_shown(row + ((u + (n - 1) * ux) >> 8))) {
                    const std::uint8_t* in = src + row;
                    for (std::int64_t i = 0; i < n; i++, u += ux)
                        out[i] = in[u >> 8];
                } else {
                    for (std::int64_t i = 0; i < n; i++, u += ux) {
                        const std::int64_t at = row + (u >> 8);
                        if (in_shown(at))
                            out[i] = src[at];
                    }
                }
                x += static_cast<std::int32_t>(n);
                v += n * vx;
            }
        }
        return;
    }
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

static_assert(CANVAS_SHOWN_BYTES % 16 == 0, "the blend takes 16 pixels at a time");

void kokko_blend(std::uint8_t* canvas, const std::uint8_t* old_screen, std::int32_t count, std::int32_t mode)
{
#if defined(__SSE2__)
    // Every table entry is min(255, a(o) + b(n)), each term a quotient: a is 9 o / 10 (the
    // same as 90 o / 100) or o / 2, b is n / 5, n / 2 or n / 10. In 16-bit lanes x / 10,
    // x / 5 and x / 2 are the high halves of x * 6554, x * 13108 and x * 32768, exactly
    // for x up to 9 * 255 (the test compares all 65,536 entries), and the unsigned
    // saturating pack is the min with 255.
    const int o_times = mode == 1 ? 1 : 9;
    const int o_high = mode == 1 ? 32768 : 6554;
    const int n_high = mode == 0 ? 13108 : mode == 1 ? 32768 : 6554;
    const __m128i zero = _mm_setzero_si128();
    const __m128i om = _mm_set1_epi16(static_cast<short>(o_times));
    const __m128i oh = _mm_set1_epi16(static_cast<short>(o_high));
    const __m128i nh = _mm_set1_epi16(static_cast<short>(n_high));
    for (std::int32_t p = 0; p < count; p += 16) {
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old_screen + p));
        const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(canvas + p));
        const __m128i lo = _mm_add_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(o, zero), om), oh),
                                         _mm_mulhi_epu16(_mm_unpacklo_epi8(n, zero), nh));
        const __m128i hi = _mm_add_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(o, zero), om), oh),
                                         _mm_mulhi_epu16(_mm_unpackhi_epi8(n, zero), nh));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(canvas + p), _mm_packus_epi16(lo, hi));
    }
#else
    const std::uint8_t* table = mode == 0 ? kerto_taulu1 : mode == 1 ? kerto_taulu2 : kerto_taulu3;
    for (std::int32_t p = 0; p < count; p++)
        canvas[p] = table[(old_screen[p] << 8) + canvas[p]];
#endif
}

void filter_kokko(std::uint8_t* canvas, std::int32_t, std::int32_t scale, std::int32_t angle, std::int32_t mode)
{
    std::uint8_t* old_screen = kokko_st.old_screen;
    if (!kokko_st.first_done) {
        init_filter();
        std::memset(old_screen, 0, sizeof kokko_st.old_screen);
        kokko_st.first_done = true;
    }
    kokko_blend(canvas, old_screen, CANVAS_SHOWN_BYTES, mode);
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
