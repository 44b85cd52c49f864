// The gears: eleven copies of the gear picture, turned and shrunk to 64 x 64 discs,
// dropping into place on damped bounces and turning in alternate directions, ORed into
// the canvas.
#pragma once
#include "layer.h"
#include <cstdint>

#include "base/state.h"

constexpr int RATAS_BYTES = 256 * 256;   // the gear picture: 256 rows of 256, 0 transparent
extern std::uint8_t* ratas;

// 64 x 64 disc of radius 32 about (32, 32): the module's one state struct holds it.
extern std::uint8_t (&mask)[4096];

// Fills mask.
void ratas_init();
// The mask empty, as at program start.
void ratas_reset();
// The disc mask, built once at start-up and only read after: no part of a snapshot.
void ratas_table_regions(state_region region);
// ORs one gear centred on canvas column x, row y, turned by angle radians.
void dratas(std::uint8_t* canvas, std::int32_t x, std::int32_t y, double angle);
// The train of gears at drop-in time t and turning time a.
void ratas_osa(std::uint8_t* canvas, std::int32_t t, std::int32_t a);

// Where one gear's window starts in the picture and how it steps, 16.16 fixed point:
// (u, v) is the picture point of the window's top-left pixel, (du, dv) the step to the
// next column, (dur, dvr) the step of a row's start to the next row.
struct ratas_steps {
    std::int32_t u, v, du, dv, dur, dvr;
};
ratas_steps ratas_stepping(double angle);   // angle finite

constexpr int RATAS_GEARS = 11;          // the centre gear, then the inner and the outer ring
struct ratas_gear {
    std::int32_t x, y;                   // canvas column and row of the centre
    double angle;                        // radians
};
// The gears ratas_osa draws at times t and a, in drawing order, into out; returns how many.
int ratas_place(std::int32_t t, std::int32_t a, ratas_gear out[RATAS_GEARS]);
