// The glass-block mosaic: owns the table of source offsets that mosaic_init builds for
// one block size; mosaic copies through it. Main thread only.
#include "effects/mosaic.h"

#include "effects/canvas_layout.h"

#include <algorithm>

namespace {

struct mosaic_tables {
    std::int32_t mosaic_table[CANVAS_SHOWN_BYTES]{};
};
constinit mosaic_tables mosaic_built;

}  // namespace

std::int32_t (&mosaic_table)[CANVAS_SHOWN_BYTES] = mosaic_built.mosaic_table;

void mosaic_reset() { state_reset(mosaic_built); }

void mosaic_table_regions(state_region region) { state_regions(mosaic_built, region); }

void mosaic_init(std::int32_t n)
{
    if (n < 1)
        n = 1;   // a block of no pixels would never tile the canvas; one pixel is the plain magnification
    for (std::int32_t y = 0; y < CANVAS_SHOWN_H; y += n) {
        // The corner's place under a two-fold magnification about the centre (160, 96),
        // rounded toward the centre.
        const std::int32_t sy = (50 * y - 4800) / 100 + 96;
        const std::int32_t rows = std::min(n, CANVAS_SHOWN_H - y);
        for (std::int32_t x = 0; x < CANVAS_W; x += n) {
            const std::int32_t sx = (50 * x - 8000) / 100 + 160;
            const std::int32_t cols = std::min(n, CANVAS_W - x);
            std::int32_t* dst = mosaic_table + y * CANVAS_W + x;
            std::int32_t src = sy * CANVAS_W + sx;
            for (std::int32_t dy = 0; dy < rows; dy++, dst += CANVAS_W, src += CANVAS_W)
                for (std::int32_t dx = 0; dx < cols; dx++)
                    dst[dx] = src + dx;
        }
    }
}

void mosaic(const std::uint8_t* src, std::uint8_t* dst)
{
    for (int i = 0; i < CANVAS_SHOWN_BYTES; i++)
        dst[i] = src[mosaic_table[i]];
}
