// Preparation calls of the effects still being written; each goes when its module lands.
#include "effects/pallot.h"
#include "effects/stripes.h"

void init_pallot() {}
void stripes_osa(std::uint8_t*, std::int32_t) {}
void pallot(std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
