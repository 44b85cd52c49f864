// The gears: owns the disc mask. Main thread only.
#include "effects/ratas.h"

std::uint8_t* ratas;
