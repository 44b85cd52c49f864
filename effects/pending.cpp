// Preparation calls of the effects still being written; each goes when its module lands.
#include "effects/kokko.h"
#include "effects/maf.h"
#include "effects/mosaic.h"
#include "effects/pallot.h"
#include "effects/plasma.h"
#include "effects/ratas.h"

void init_filter() {}
void init_maf() {}
void init_plasma() {}
void init_pallot() {}
void mosaic_init(std::int32_t) {}
void ratas_init() {}
