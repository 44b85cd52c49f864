// The canvas convention every effect follows: one byte a pixel (a palette index), 320
// bytes a row, rows without gaps; rows 0..191 are shown, the rows below are room for
// drawing that runs past the picture. No state; no SDL.
#pragma once
#include "layer.h"

constexpr int CANVAS_W = 320;
constexpr int CANVAS_SHOWN_H = 192;
constexpr int CANVAS_ROWS = 256;                               // storage rows; 192..255 are never shown
constexpr int CANVAS_SHOWN_BYTES = CANVAS_W * CANVAS_SHOWN_H;  // 61440
constexpr int CANVAS_BYTES = CANVAS_W * CANVAS_ROWS;           // 81920
