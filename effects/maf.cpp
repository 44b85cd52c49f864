// The moving-average blur: a running sum along each run of the region, adding the
// quotient of the pixel that enters the window and taking away that of the pixel that
// leaves it. Owns the quotient table, filled once at start-up. Main thread only.
#include "effects/maf.h"

#include <cstddef>

namespace {

struct maf_tables {
    std::int32_t maf_divtable[MAF_ROWS * 256]{};
};
constinit maf_tables maf_built;

}  // namespace

std::int32_t (&maf_divtable)[MAF_ROWS * 256] = maf_built.maf_divtable;

namespace {

constexpr std::int32_t MAX_WINDOW = 639;

// A window outside 1 .. min(639, n) would read past the run or the table; it is taken
// as the nearest valid length instead.
std::int32_t valid_window(std::int32_t window, std::int32_t n)
{
    std::int32_t top = n < MAX_WINDOW ? n : MAX_WINDOW;
    if (window > top)
        return top;
    return window < 1 ? 1 : window;
}

// One run of n pixels, step bytes apart in both buffers; the cursors are byte offsets
// so that none points past the run. Each pixel is divided by the window before it is
// summed, so with a valid window the sum stays within 0 .. 255.
void filter_run(const std::uint8_t* s, std::uint8_t* d, std::ptrdiff_t step, std::int32_t n, std::int32_t window)
{
    const std::int32_t* t = maf_divtable + window * 256;
    std::int32_t half = window >> 1;
    std::int32_t sum = 0;
    std::ptrdiff_t lead = 0;
    std::ptrdiff_t trail = 0;   // starts to move once the window is full
    std::ptrdiff_t out = 0;

    for (std::int32_t i = 0; i < half; i++) {
        sum += t[s[lead]];
        lead += step;
    }
    for (std::int32_t i = 0; i < window - half; i++) {
        sum += t[s[lead]];
        lead += step;
        d[out] = static_cast<std::uint8_t>(sum);
        out += step;
    }
    for (std::int32_t i = 0; i < n - window; i++) {
        sum += t[s[lead]] - t[s[trail]];
        lead += step;
        trail += step;
        d[out] = static_cast<std::uint8_t>(sum);
        out += step;
    }
    for (std::int32_t i = 0; i < half; i++) {
        sum -= t[s[trail]];
        trail += step;
        d[out] = static_cast<std::uint8_t>(sum);
        out += step;
    }
}

std::ptrdiff_t offset(std::int32_t x, std::int32_t y, std::int32_t pitch)
{
    return static_cast<std::ptrdiff_t>(y) * pitch + x;
}

// Filters `runs` runs of n pixels, pixels `step` bytes apart and runs `stride` bytes
// apart, from the region at (sx, sy) of src into the one at (dx, dy) of dst.
void filter_region(const std::uint8_t* src, std::uint8_t* dst, std::int32_t sx, std::int32_t sy, std::int32_t dx,
                   std::int32_t dy, std::int32_t pitch, std::int32_t runs, std::ptrdiff_t stride, std::int32_t n,
                   std::ptrdiff_t step, std::int32_t window)
{
    if (runs <= 0 || n <= 0)
        return;
    window = valid_window(window, n);
    std::ptrdiff_t s = offset(sx, sy, pitch);
    std::ptrdiff_t d = offset(dx, dy, pitch);
    for (std::int32_t r = 0; r < runs; r++, s += stride, d += stride)
        filter_run(src + s, dst + d, step, n, window);
}

}  // namespace

void maf_reset() { state_reset(maf_built); }

void maf_table_regions(state_region region) { state_regions(maf_built, region); }

void init_maf()
{
    for (std::int32_t v = 0; v < 256; v++)
        maf_divtable[v] = 255;   // never used as a divisor: windows start at 1
    for (std::int32_t w = 1; w <= MAX_WINDOW; w++)
        for (std::int32_t v = 0; v < 256; v++)
            maf_divtable[w * 256 + v] = v / w;
}

void horiz_maf(const std::uint8_t* src, std::uint8_t* dst, std::int32_t sx, std::int32_t sy, std::int32_t dx,
               std::int32_t dy, std::int32_t w, std::int32_t h, std::int32_t pitch, std::int32_t,
               std::int32_t window)
{
    filter_region(src, dst, sx, sy, dx, dy, pitch, h, pitch, w, 1, window);
}

void vert_maf(const std::uint8_t* src, std::uint8_t* dst, std::int32_t sx, std::int32_t sy, std::int32_t dx,
              std::int32_t dy, std::int32_t w, std::int32_t h, std::int32_t pitch, std::int32_t,
              std::int32_t window)
{
    filter_region(src, dst, sx, sy, dx, dy, pitch, w, 1, h, pitch, window);
}
