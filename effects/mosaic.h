// The glass-block mosaic: every block of the shown canvas shows an unscaled piece of the
// source from where a two-fold magnification about the centre puts the block's corner.
#pragma once
#include "layer.h"
#include <cstdint>

#include "base/state.h"

// Source offset of every shown destination pixel, row * 320 + column order. The module's
// one state struct holds it.
extern std::int32_t (&mosaic_table)[61440];

// Builds mosaic_table for blocks of n x n pixels; a size below 1 acts as 1.
void mosaic_init(std::int32_t n);
// The table empty, as at program start.
void mosaic_reset();
// The offset table, built once at start-up and only read after: no part of a snapshot.
void mosaic_table_regions(state_region region);
// Writes the 61440 shown pixels of dst from src through mosaic_table.
void mosaic(const std::uint8_t* src, std::uint8_t* dst);
