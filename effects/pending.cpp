// Preparation calls of the effects still being written; each goes when its module lands.
#include "effects/mosaic.h"
#include "effects/pallot.h"
#include "effects/plasma.h"
#include "effects/ratas.h"
#include "effects/stripes.h"
#include "effects/video.h"

void init_plasma() {}
void init_pallot() {}
void mosaic_init(std::int32_t) {}
void ratas_init() {}
void draw_video(std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void mosaic(const std::uint8_t*, std::uint8_t*) {}
void plasma(std::uint8_t*, std::int32_t) {}
void stripes_osa(std::uint8_t*, std::int32_t) {}
void pallot(std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void ratas_osa(std::uint8_t*, std::int32_t, std::int32_t) {}
