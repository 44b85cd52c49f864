// The moving-average blur: a box filter along rows or columns of an 8-bit canvas whose
// cost per pixel does not depend on the window, every division taken from a table.
#pragma once
#include "layer.h"
#include <cstdint>

#include "base/state.h"

constexpr int MAF_ROWS = 641;   // divisors 0..640

// maf_divtable[w * 256 + v] = v / w for w = 1..639; row 0 is 255, row 640 is 0. The
// module's one state struct holds it.
extern std::int32_t (&maf_divtable)[MAF_ROWS * 256];

void init_maf();
// The table empty, as at program start.
void maf_reset();
// The quotient table, built once at start-up and only read after: no part of a snapshot.
void maf_table_regions(state_region region);
// Blurs the w x h region at (sx, sy) of src along its rows into the region at (dx, dy) of
// dst; pitch is the row length of both, height is not used (h bounds the region; the
// scene script passes 192 in this fixed call), window is 1..min(639, w)
// (a window outside that range is taken as the nearest end of it). The regions lie in
// their buffers and do not overlap. An empty region (w or h <= 0) writes nothing.
void horiz_maf(const std::uint8_t* src, std::uint8_t* dst, std::int32_t sx, std::int32_t sy, std::int32_t dx,
               std::int32_t dy, std::int32_t w, std::int32_t h, std::int32_t pitch, std::int32_t height,
               std::int32_t window);
// The same along the region's columns; window is 1..min(639, h), clamped the same way.
void vert_maf(const std::uint8_t* src, std::uint8_t* dst, std::int32_t sx, std::int32_t sy, std::int32_t dx,
              std::int32_t dy, std::int32_t w, std::int32_t h, std::int32_t pitch, std::int32_t height,
              std::int32_t window);
