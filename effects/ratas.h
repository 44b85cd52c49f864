// The gears: eleven copies of the gear picture, turned and shrunk to 64 x 64 discs,
// dropping into place on damped bounces and turning in alternate directions, ORed into
// the canvas.
#pragma once
#include <cstdint>

constexpr int RATAS_BYTES = 256 * 256;   // the gear picture: 256 rows of 256, 0 transparent
extern std::uint8_t* ratas;

extern std::uint8_t mask[4096];          // 64 x 64 disc of radius 32 about (32, 32)

void ratas_init();
// ORs one gear centred on canvas column x, row y, turned by angle radians.
void dratas(std::uint8_t* canvas, std::int32_t x, std::int32_t y, double angle);
// The train of gears at drop-in time t and turning time a.
void ratas_osa(std::uint8_t* canvas, std::int32_t t, std::int32_t a);
