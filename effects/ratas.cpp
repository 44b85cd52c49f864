// The gears: each gear is the gear picture sampled along a turned square in 16.16 steps,
// 64 x 64 canvas pixels cut to a disc by the mask and ORed into the canvas. Owns the disc
// mask. Main thread only.
#include "effects/ratas.h"

#include "base/maths.h"
#include "effects/canvas_layout.h"

#include <algorithm>
#include <cmath>

std::uint8_t* ratas;

namespace {

struct ratas_tables {
    std::uint8_t mask[4096]{};
};
constinit ratas_tables ratas_built;

}  // namespace

std::uint8_t (&mask)[4096] = ratas_built.mask;

namespace {

constexpr int SIDE = 64;                                // the gear's window on the canvas
constexpr int HALF = SIDE / 2;
constexpr double REACH = 180;                           // picture distance of the window's corners from (128, 128)
constexpr double QUARTER_TURN = 1.5707963267948966;
constexpr double ROW_SCALE = 65535.0 / 64;              // 16.16 per window row: a 65536th short of the column's 1024
constexpr double PI = 3.141592653589793;
constexpr double MESH = 0.15707963267948966;            // pi/20: the rings' fixed turn against the centre gear

// The two rings of five gears: radius, the drop-in time of the first, the drop (negative:
// from above) and the turning direction against the centre gear.
struct ring {
    double radius;
    std::int32_t first;
    double drop;
    double turn;
};
constexpr ring RINGS[] = {{60, 25, -600, -1}, {120, 150, 600, 1}};

// A gear at drop-in time s (0 when it starts) lies this far from its place: a cosine
// bounce damped by 1 / (s / 2 + 1), starting from the full drop.
double bounce(double drop, double s)
{
    return drop * demo_cos(0.05 * s) * (1 / (0.5 * s + 1));
}

// Truncates d toward zero when the result is a 32-bit integer; anything else (an infinite
// drop, a value past the int range) is a place no gear can be drawn from.
bool whole(double d, std::int32_t& out)
{
    if (!(d > -2147483649.0 && d < 2147483648.0))
        return false;
    out = static_cast<std::int32_t>(d);
    return true;
}

}  // namespace

void ratas_init()
{
    for (int i = 0; i < SIDE; i++)
        for (int j = 0; j < SIDE; j++)
            mask[i * SIDE + j] = (i - HALF) * (i - HALF) + (j - HALF) * (j - HALF) <= HALF * HALF;
}

void ratas_reset() { state_reset(ratas_built); }

void ratas_table_regions(state_region region) { state_regions(ratas_built, region); }

ratas_steps ratas_stepping(double angle)
{
    // Three corners of the square: P0 at the window's top-left pixel, P1 where its top
    // row would end, P3 = (256 - c, 256 - a) where its left column would end.
    const float d = static_cast<float>(REACH * demo_cos(angle) + 128);
    const float b = static_cast<float>(REACH * demo_sin(angle) + 128);
    const float c = static_cast<float>(REACH * demo_cos(angle - QUARTER_TURN) + 128);
    const float a = static_cast<float>(REACH * demo_sin(angle - QUARTER_TURN) + 128);
    ratas_steps s;
    s.u = static_cast<std::int32_t>(d * 65536.0f);
    s.v = static_cast<std::int32_t>(b * 65536.0f);
    s.du = static_cast<std::int32_t>(static_cast<double>(c - d) * 1024);
    s.dv = static_cast<std::int32_t>(static_cast<double>(a - b) * 1024);
    s.dur = static_cast<std::int32_t>(static_cast<double>((256.0f - c) - d) * ROW_SCALE);
    s.dvr = static_cast<std::int32_t>(static_cast<double>((256.0f - a) - b) * ROW_SCALE);
    return s;
}

void dratas(std::uint8_t* canvas, std::int32_t x, std::int32_t y, double angle)
{
    if (!std::isfinite(angle))
        return;
    // The window rows i0..i1-1 and columns j0..j1-1 that fall on the shown canvas; in 64
    // bits so that a centre near either end of the int range cannot overflow.
    const std::int64_t top = std::int64_t{y} - HALF, left = std::int64_t{x} - HALF;
    const int i0 = static_cast<int>(std::clamp<std::int64_t>(-top, 0, SIDE));
    const int i1 = static_cast<int>(std::clamp<std::int64_t>(CANVAS_SHOWN_H - top, 0, SIDE));
    const int j0 = static_cast<int>(std::clamp<std::int64_t>(-left, 0, SIDE));
    const int j1 = static_cast<int>(std::clamp<std::int64_t>(CANVAS_W - left, 0, SIDE));
    if (i0 >= i1 || j0 >= j1)
        return;

    const ratas_steps s = ratas_stepping(angle);
    // Rows and columns cut off above and to the left still move the picture position and
    // the mask index. Every position the window passes lies in the turned square, within
    // 180 picture pixels of the picture centre, so the 16.16 sums stay far inside 32 bits.
    std::int32_t ru = s.u + i0 * s.dur + j0 * s.du;
    std::int32_t rv = s.v + i0 * s.dvr + j0 * s.dv;
    const std::uint8_t* m = mask + i0 * SIDE + j0;
    std::uint8_t* dst = canvas + (top + i0) * CANVAS_W + (left + j0);
    const std::uint8_t* picture = ratas;
    const int n = j1 - j0;
    for (int i = i0; i < i1; i++) {
        std::int32_t u = ru, v = rv;
        for (int j = 0; j < n; j++) {
            // The disc keeps the samples inside 0..255 on both axes; the index is still cut
            // to 8 bits each so that no rounding at the disc's rim could leave the picture.
            if (m[j])
                dst[j] |= picture[((v >> 8) & 0xFF00) | ((u >> 16) & 0xFF)];  // 0 is transparent
            u += s.du;
            v += s.dv;
        }
        ru += s.dur;
        rv += s.dvr;
        m += SIDE;
        dst += CANVAS_W;
    }
}

int ratas_place(std::int32_t t, std::int32_t a, ratas_gear out[RATAS_GEARS])
{
    int n = 0;
    auto put = [&](double column, double row, double angle) {
        ratas_gear g{0, 0, angle};
        if (whole(column, g.x) && whole(row, g.y))
            out[n++] = g;
    };
    // The centre comes up from 300 rows below; the rings' gears, 72 degrees apart, come
    // one every 25 ticks, the inner ring down from 600 rows above, the outer ring (from
    // t = 150) up from 600 rows below. Neighbouring groups turn opposite ways.
    put(160, bounce(300, t) + 96, 0.02 * a);
    for (const ring& r : RINGS)
        for (int i = 0; i < 5; i++) {
            const std::int32_t start = r.first + 25 * i;
            if (t < start)
                continue;
            const double s = t - start;
            const double phi = 2.0 * i * PI * 0.2;
            // turn * (0.02a - phi) is phi - 0.02a to the bit for turn -1
            put(r.radius * demo_cos(phi) + 160, r.radius * demo_sin(phi) + 96 + bounce(r.drop, s),
                r.turn * (0.02 * a - phi) + MESH);
        }
    return n;
}

void ratas_osa(std::uint8_t* canvas, std::int32_t t, std::int32_t a)
{
    ratas_gear gears[RATAS_GEARS];
    const int n = ratas_place(t, a, gears);
    for (int k = 0; k < n; k++)
        dratas(canvas, gears[k].x, gears[k].y, gears[k].angle);
}
