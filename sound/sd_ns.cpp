// The no-sound device: installs empty device controls and the mixer's channel controls,
// so that the song loads and advances while nothing is mixed. No state of its own;
// registered on the main thread.
#include "sound/sd_ns.h"

#include "sound/sd.h"

std::int32_t ns_init() { return 0; }

std::int32_t ns_dummyfunction() { return 0; }

std::int32_t sd_ns_init()
{
    sd_register({.controls = {.init = ns_init,
                              .start = ns_dummyfunction,
                              .stop = ns_dummyfunction,
                              .shutdown = ns_dummyfunction,
                              .secondhand = ns_dummyfunction},
                 .name = "Super Tovu NoSound Device 2.0c"});
    return 1;
}
