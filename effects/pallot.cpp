// Balls and letters: the canvas as 40 x 24 cells of prebuilt shaded balls; each frame the
// cells get dim random values and two breathing glyphs of `kirjaimet2` added into them.
// Owns the ball images `balls` (built once) and the cell screen `ball_scr` (rebuilt every
// frame). Main thread only.
#include "effects/pallot.h"

#include "base/maths.h"
#include "base/rand.h"
#include "effects/angles.h"
#include "effects/canvas_layout.h"
#include "effects/kirjaimet2.h"

#include <cmath>
#include <cstring>

namespace {

struct pallot_state {
    std::uint8_t ball_scr[960]{};
};
constinit pallot_state pallot_st;

struct pallot_tables {
    std::uint8_t balls[65536]{};
};
constinit pallot_tables pallot_built;

}  // namespace

std::uint8_t (&ball_scr)[960] = pallot_st.ball_scr;
std::uint8_t (&balls)[65536] = pallot_built.balls;

namespace {

constexpr int cells_w = 40, cells_h = 24;
constexpr int ball = 8;            // pixels a cell side
constexpr int glyph_w = 32, glyph_h = 24, glyph_cols = 8;
constexpr int pic_w = 256, pic_bpp = 3;
constexpr int max_cell = 15;       // brightest ball a glyph can raise a cell to

// Glyph sampling in 8.8 fixed point: cell (18, 12) always samples glyph point (14, 12),
// the centre the glyphs breathe around.
constexpr int centre_cell_x = 18, centre_cell_y = 12;
constexpr int start_f = 14 * 256, start_e = 12 * 256;
constexpr int last_f = glyph_w * 256 - 1, last_e = glyph_h * 256 - 1;

// One glyph cycle: the glyph number advances every 1024 units of x, the phase repeats
// every 1023 (so the two drift apart by one unit a cycle).
constexpr int glyph_period = 1024, phase_period = 1023;
constexpr int lead = 256;          // glyph A runs this far ahead of glyph B
constexpr int fade = 384, hold_end = 640;  // rise over 384 units, hold to 640, fall over the rest
// Step of the breathing scale, glyph pixels per cell in 1/256: 202 +- 156, two swings a cycle.
constexpr double phase_angle = PI_OVER_256;   // radians a unit of phase
constexpr double step_swing = 156, step_mid = 202;

// Byte offsets of glyph-picture rows and columns (R of each pixel) and of cell rows.
struct tables {
    int pic_row[glyph_h];
    int pic_col[glyph_w];
    int cell_row[cells_h];
};
constexpr tables make_tables()
{
    tables t{};
    for (int i = 0; i < glyph_h; i++)
        t.pic_row[i] = i * pic_w * pic_bpp;
    for (int i = 0; i < glyph_w; i++)
        t.pic_col[i] = i * pic_bpp;
    for (int i = 0; i < cells_h; i++)
        t.cell_row[i] = i * cells_w;
    return t;
}
constexpr tables tab = make_tables();

// Floor division and remainder: for x >= 0 the plain ones; below 0 the cycle runs on.
int floor_div(std::int32_t a, std::int32_t b)
{
    std::int32_t q = a / b;
    return (a % b < 0) ? q - 1 : q;
}
int floor_mod(std::int32_t a, std::int32_t b)
{
    std::int32_t m = a % b;
    return m < 0 ? m + b : m;
}

// One glyph of the cycle at position p: number from p / 1024 plus first, breathing from
// the phase of p.
void glyph_at(std::int32_t p, int first)
{
    int g = floor_mod(floor_div(p, glyph_period) + first, glyph_cols);
    int r = phase_period - floor_mod(p, phase_period);
    int step = static_cast<int>(std::fma(demo_sin(r * phase_angle), step_swing, step_mid));
    if (step <= 0)
        return;
    int intensity;
    if (r < fade)
        intensity = (256 * r) / fade;
    else if (r < hold_end)
        intensity = 255;
    else
        intensity = (256 * (phase_period - r)) / fade;
    kirjain(ball_scr, g, intensity, step, 0);
}

} // namespace

void generate_balls()
{
    for (int i = 0; i < 16; i++) {
        float a = static_cast<float>(1.1 + 0.1 * i);
        for (int j = 0; j < 16; j++) {
            float b = a * static_cast<float>(16 - j);
            std::uint8_t* img = balls + (16 * i + j) * ball * ball;
            for (int k = 0; k < ball; k++)
                for (int l = 0; l < ball; l++) {
                    int d2 = (k - 4) * (k - 4) + (l - 4) * (l - 4);
                    float dist = static_cast<float>(std::sqrt(static_cast<double>(d2)));
                    float f = std::fma(-0.25f, dist, a);
                    f = std::fma(-0.0625f, b, f);
                    f = f * 256.0f;
                    int v = static_cast<int>(2.0f * f);
                    img[ball * k + l] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
                }
        }
    }
}

void init_pallot()
{
    generate_balls();
}

void pallot_reset()
{
    state_reset(pallot_st);
    state_reset(pallot_built);
}

void pallot_regions(state_region region) { state_regions(pallot_st, region); }

void pallot_table_regions(state_region region) { state_regions(pallot_built, region); }

void kirjain(std::uint8_t* scr, std::int32_t g, std::int32_t intensity, std::int32_t step, std::int32_t rowoff)
{
    const std::uint8_t* glyph = kirjaimet2.pixel_data + g * glyph_w * pic_bpp;
    int row = rowoff % cells_h;
    if (row < 0)
        row += cells_h;
    int e = start_e - centre_cell_y * step;
    int f0 = start_f - centre_cell_x * step;
    for (int i = 0; i < cells_h; i++, e += step) {
        if (e >= 0 && e <= last_e) {
            const std::uint8_t* src = glyph + tab.pic_row[e >> 8];
            std::uint8_t* dst = scr + tab.cell_row[row];
            int f = f0;
            for (int j = 0; j < cells_w; j++, f += step) {
                if (f < 0 || f > last_f)
                    continue;
                int v = dst[j] + (((src[tab.pic_col[f >> 8]] >> 4) * intensity) >> 8);
                dst[j] = static_cast<std::uint8_t>(v > max_cell ? max_cell : v);
            }
        }
        if (++row == cells_h)
            row = 0;
    }
}

void ball_to_scr(std::uint8_t* canvas)
{
    const std::uint8_t* cell = ball_scr;
    for (int cy = 0; cy < cells_h; cy++, canvas += ball * CANVAS_W) {
        std::uint8_t* dst = canvas;
        for (int cx = 0; cx < cells_w; cx++, cell++, dst += ball) {
            const std::uint8_t* img = balls + *cell * ball * ball;
            std::uint8_t* out = dst;
            for (int k = 0; k < ball; k++, img += ball, out += CANVAS_W)
                std::memcpy(out, img, ball);
        }
    }
}

void pallot(std::uint8_t* canvas, std::int32_t time, std::int32_t bw, std::int32_t bh, std::int32_t m,
            std::int32_t speed)
{
    // Blocks and modulus below 1 count as 1: every cell its own block, all values 0.
    if (bw < 1)
        bw = 1;
    if (bh < 1)
        bh = 1;
    if (m < 1)
        m = 1;

    std::memset(ball_scr, 0, sizeof ball_scr);
    int rows = cells_h / bh, cols = cells_w / bw;
    for (int by = 0; by < rows; by++) {
        std::uint8_t* block = ball_scr + tab.cell_row[by * bh];
        for (int bx = 0; bx < cols; bx++, block += bw) {
            auto v = static_cast<std::uint8_t>(demo_rand() % m);
            std::uint8_t* cell = block;
            for (int y = 0; y < bh; y++, cell += cells_w)
                std::memset(cell, v, static_cast<std::size_t>(bw));
        }
    }

    // 32-bit product and lead that wrap rather than overflow at the ends of the int range.
    auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(time) * static_cast<std::uint32_t>(speed));
    auto xa = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + lead);
    glyph_at(xa, 1);
    glyph_at(x, 0);

    ball_to_scr(canvas);
}
