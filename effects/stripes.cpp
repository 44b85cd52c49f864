// The stripes: owns the change cycle. Main thread only.
#include "effects/stripes.h"

std::uint8_t* kooste;
