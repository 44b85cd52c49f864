// The stripes: a band of five 64 x 47 picture tiles across the canvas that scrolls, bobs
// and now and then slides a new tile into one stripe, chosen by rand.
#pragma once
#include "layer.h"
#include <cstdint>

#include "base/state.h"

constexpr int KOOSTE_PITCH = 448;                       // bytes a row of the tile strip
constexpr int KOOSTE_BYTES = KOOSTE_PITCH * 47;          // what the stripes read: 21056
extern std::uint8_t* kooste;                             // the tile strip, seven tiles of 64 x 47

// The change cycle, members of the module's one state struct.
extern std::int32_t& stripe_count;       // frame counter of the change cycle
extern std::int32_t& change_stripe;      // stripe 0..4 of the current or next change
extern std::int32_t& change_tile;        // tile 0..6 it receives
extern std::int32_t (&stripe_tile)[5];   // tile shown in each stripe

// Advances the change cycle one step and draws the band for time into canvas.
void stripes_osa(std::uint8_t* canvas, std::int32_t time);
// Draws the band at column x (wrapped into the row) and top row y (0..209: the band is 47
// rows, into the hidden rows of the canvas); stripe s (0..4) slides in tile k (0..6) by
// c rows when c is 1..46, keeps k from c = 47 on.
void stripes_blit(std::uint8_t* canvas, const std::uint8_t* strip, std::int32_t x, std::int32_t y, std::int32_t s,
                  std::int32_t k, std::int32_t c);
// The change cycle back to its start, as at program start.
void stripes_reset();
// The module's state as one region, for a snapshot of the show.
void stripes_regions(state_region region);
