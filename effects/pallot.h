// Balls and letters: the canvas as 40 x 24 cells of prebuilt 8 x 8 shaded balls, with
// dim random balls and two breathing glyphs of bright balls added into the cell values.
#pragma once
#include "layer.h"
#include <cstdint>

#include "base/state.h"

// The module's state, members of its one state struct:
extern std::uint8_t (&ball_scr)[960];    // the cell screen, 24 rows of 40
// Ball image v at 64 * v, 8 rows of 8: the 256 images fill the first 16384 bytes. The
// other 49152 are spare room that nothing writes or reads (the table has always been
// 64 KiB); they stay zero, which a test checks.
extern std::uint8_t (&balls)[65536];

void init_pallot();
void generate_balls();
// The ball images and the cell screen empty, as at program start.
void pallot_reset();
// The cell screen as one region, for a snapshot of the show.
void pallot_regions(state_region region);
// The ball images, built once at start-up and only read after: no part of a snapshot.
void pallot_table_regions(state_region region);
// Draws the ball grid for time over the shown canvas: random blocks of bw x bh cells of
// values 0..m - 1, then the two glyphs at speed glyph-cycle units per unit of time.
// bw, bh or m below 1 count as 1; time * speed wraps in 32 bits and the cycle runs on
// through negative values.
void pallot(std::uint8_t* canvas, std::int32_t time, std::int32_t bw, std::int32_t bh, std::int32_t m,
            std::int32_t speed);
// Adds glyph g (0..7), sampled every step/256 glyph pixels (step 1..65536), at intensity
// 0..255 into the cells, clamping at 15; the glyph's rows land rowoff cell rows further down,
// wrapping round the 24 rows.
void kirjain(std::uint8_t* scr, std::int32_t g, std::int32_t intensity, std::int32_t step, std::int32_t rowoff);
// Draws ball_scr onto the 320 x 192 shown pixels of canvas.
void ball_to_scr(std::uint8_t* canvas);
