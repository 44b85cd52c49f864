// Angle units that several effects share, so that each is written once. Constants
// only: no state, usable from any thread.
#pragma once
#include "layer.h"
#include <numbers>

// pi / 256 radians (0.01227184630308513): the plasma's wave table steps by it per entry,
// the ball letters' breathing by it per unit of phase.
constexpr double PI_OVER_256 = std::numbers::pi / 256;
static_assert(PI_OVER_256 == 0.01227184630308513);
