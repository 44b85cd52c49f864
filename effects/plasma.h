// The plasma: every 2 x 2 block of the shown canvas is the sum of two entries of one
// wave table read at coordinates that step across the screen with breathing steps.
#pragma once
#include "layer.h"
#include <cstdint>

#include "base/state.h"

// 2..124; entry 0 is 94, entry 1 is 99. The module's one state struct holds it.
extern std::int32_t (&plasma_table)[256];

void init_plasma();
// The table empty, as at program start.
void plasma_reset();
// The wave table, built once at start-up and only read after: no part of a snapshot.
void plasma_table_regions(state_region region);
// Overwrites the 320 x 192 shown pixels of canvas with the plasma at time.
void plasma(std::uint8_t* canvas, std::int32_t time);
