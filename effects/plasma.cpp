// The plasma: owns the wave table that init_plasma fills; the picture is a function of
// the time argument alone. Main thread only.
#include "effects/plasma.h"

#include "base/maths.h"
#include "effects/angles.h"
#include "effects/canvas_layout.h"

#include <cmath>

namespace {

struct plasma_tables {
    std::int32_t plasma_table[256]{};
};
constinit plasma_tables plasma_built;

}  // namespace

std::int32_t (&plasma_table)[256] = plasma_built.plasma_table;

namespace {
constexpr double K = PI_OVER_256;   // radians per table entry
constexpr std::uint32_t A_ROW_STEP = 512;   // 8.8 fixed point: two table entries a block row
}

void init_plasma()
{
    for (int i = 0; i < 256; i++)
        plasma_table[i] = static_cast<std::int32_t>(
            std::fma(31.0, demo_cos(14 * i * K), 31.0 * demo_sin(17 * i * K)) + 63.0);
}

void plasma_reset() { state_reset(plasma_built); }

void plasma_table_regions(state_region region) { state_regions(plasma_built, region); }

void plasma(std::uint8_t* canvas, std::int32_t time)
{
    // The column and row steps breathe with two slow waves of time.
    const double s1 = demo_sin(2.0 * (0.01 * time));
    const double s2 = demo_sin(2.0 * (0.025 * time));
    const auto step = [](double amplitude, double s) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(2.0 * std::fma(amplitude, s, amplitude)));
    };
    const std::uint32_t da = step(11.0, s2);
    const std::uint32_t db = step(205.0, s1);
    const std::uint32_t dbr = step(114.0, s2);

    // Unsigned, so that the coordinates wrap for any time.
    std::uint32_t a0 = static_cast<std::uint32_t>(time) * 512u;
    std::uint32_t b0 = static_cast<std::uint32_t>(time) * 256u;
    std::uint8_t* row = canvas;
    for (int y = 0; y < CANVAS_SHOWN_H / 2; y++, row += 2 * CANVAS_W) {
        std::uint32_t a = a0;
        std::uint32_t b = b0;
        std::uint8_t* p = row;
        for (int x = 0; x < CANVAS_W / 2; x++, p += 2) {
            const auto v = static_cast<std::uint8_t>(plasma_table[(a >> 8) & 255] + plasma_table[(b >> 8) & 255]);
            p[0] = v;
            p[1] = v;
            p[CANVAS_W] = v;
            p[CANVAS_W + 1] = v;
            a += da;
            b += db;
        }
        a0 += A_ROW_STEP;
        b0 += dbr;
    }
}
