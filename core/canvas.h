// Canvases, the grey palette and the table-and-copy step that draws a canvas doubled
// into 640 x 480 x 32-bit pixel memory. No SDL here: putting it on a surface is
// core/present.h.
#pragma once
#include "layer.h"
#include <cstdint>

#include "base/state.h"
#include "effects/canvas_layout.h"

constexpr int SCREEN_W = 640;
constexpr int SCREEN_H = 480;
constexpr int SCREEN_BAND = 48;                           // black lines above and below the picture

// The canvases and the palette, members of the module's one state struct.
extern std::uint8_t (&buf)[CANVAS_BYTES];
extern std::uint8_t (&buf2)[CANVAS_BYTES];
extern std::uint8_t*& displaybuf;       // the canvas the next presentation shows
extern std::uint32_t (&lockup)[256];    // palette: 0x00RRGGBB greys

// Both canvases and the palette zero and buf shown, as at program start.
void canvas_reset();
// The module's state as one region, for a snapshot of the show.
void canvas_regions(state_region region);

// Rebuilds lockup with entry i = clamp(i * step - offset, 0, 255) as a grey.
void burnpalette(std::int32_t step, std::int32_t offset);

// Writes displaybuf through lockup into pixel memory whose lines are pitch bytes apart:
// doubled pixels on lines 48 + 2y, half-bright copies on the lines below them.
void present_pixels(void* pixels, int pitch);
