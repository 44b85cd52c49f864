// The fire filter: blends a fresh canvas with the previous result turned and magnified
// about (160, 120), through one of three 256 x 256 blend tables, and keeps a turned and
// magnified copy for the next frame.
#pragma once
#include "layer.h"
#include <cstdint>

#include "base/state.h"

// The fire filter's tables, members of the module's one state struct. Blend tables
// indexed [old * 256 + new]:
extern std::uint8_t (&kerto_taulu1)[65536];   // min(255, 90 * o / 100 + n / 5)
extern std::uint8_t (&kerto_taulu2)[65536];   // min(255, o / 2 + n / 2)
extern std::uint8_t (&kerto_taulu3)[65536];   // min(255, 90 * o / 100 + n / 10)
extern std::int32_t (&kertaa_320)[256];       // byte offset of canvas row k

// Fills the fire filter's tables above: kokko's preparation, whose name alone does not say
// so. The start-up calls it, and filter_kokko calls it again on its first call, to the
// same contents.
void init_filter();
// Filters the 320 x 192 shown pixels of canvas in place. scale is the zoom step in
// 1/256 pixel, angle the turn per frame in degrees, mode 0, 1 or other picks table 1, 2
// or 3; time is not used, but the scene script passes its frame time as every animated
// effect's first argument, and this signature keeps that shape.
void filter_kokko(std::uint8_t* canvas, std::int32_t time, std::int32_t scale, std::int32_t angle,
                  std::int32_t mode);
// Writes height rows of width bytes into dst from src (pitch 320), stepping zx and zy
// 1/256 source pixel per destination pixel, turned by angle degrees about (160, 120).
// Only the 320 x 192 shown source pixels are read: a destination pixel whose source row
// is outside them, or whose address falls outside them, keeps its previous value. Source
// row position 0 itself counts as outside (so at steps 256, angle 0, row 0 is skipped).
void zoom(std::uint8_t* dst, const std::uint8_t* src, std::int32_t width, std::int32_t height, std::int32_t zx,
          std::int32_t zy, std::int32_t angle);
// filter_kokko's blend of count pixels: canvas[p] = table[old_screen[p] * 256 + canvas[p]]
// with mode's table, computed from the tables' formulas (16 pixels at a time where the
// processor has SSE2). count is a multiple of 16.
void kokko_blend(std::uint8_t* canvas, const std::uint8_t* old_screen, std::int32_t count, std::int32_t mode);
// The feedback canvas (320 x 192) for tests and tools; all zero before the first blend.
const std::uint8_t* kokko_feedback();
// Back to program start: tables and feedback cleared, and the next call fills the tables
// as the first one does.
void kokko_reset();
// The feedback canvas as one region, for a snapshot of the show.
void kokko_regions(state_region region);
// The blend and row tables, built once at start-up and only read after: no part of a
// snapshot.
void kokko_table_regions(state_region region);
