// The registry of the demo's state: one entry per module that keeps state between calls,
// each naming the reset and the regions that live next to that state. No state of its own;
// main thread.
#include "core/reset.h"

#include "base/rand.h"
#include "base/stop.h"
#include "core/audio.h"
#include "core/canvas.h"
#include "core/controls.h"
#include "core/desktop.h"
#include "core/frame.h"
#include "core/landings.h"
#include "core/loader.h"
#include "core/offline.h"
#include "core/scene.h"
#include "effects/kokko.h"
#include "effects/maf.h"
#include "effects/mosaic.h"
#include "effects/pallot.h"
#include "effects/plasma.h"
#include "effects/ratas.h"
#include "effects/stripes.h"
#include "effects/video.h"
#include "music/cool_vek.h"
#include "music/pt.h"
#include "sound/sd.h"
#include "sound/sd_dsp16.h"
#include "sound/sd_mix.h"
#include "core/host.h"

// The host in charge resets what it keeps above core; the host table itself is its choice.
static void host_reset()
{
    if (host.reset)
        host.reset();
}

// A module of the show's state: module_reset and module_regions.
#define SHOW_STATE(module) state_module{#module, module##_reset, module##_regions, nullptr}
// The same with tables built once: module_table_regions too.
#define SHOW_STATE_TABLES(module) state_module{#module, module##_reset, module##_regions, module##_table_regions}
// A module of tables built once and nothing else.
#define TABLES(module) state_module{#module, module##_reset, nullptr, module##_table_regions}
// A module of a host's state: module_reset alone.
#define HOST_STATE(module) state_module{#module, module##_reset, nullptr, nullptr}

const state_module demo_state[] = {
    // core
    SHOW_STATE(canvas),
    HOST_STATE(loader),
    SHOW_STATE(scene),
    HOST_STATE(frame),
    HOST_STATE(controls),
    HOST_STATE(landings),
    HOST_STATE(audio),
    HOST_STATE(desktop),
    HOST_STATE(offline),
    HOST_STATE(host),  // the page's state, through the host it installs
    // effects
    SHOW_STATE_TABLES(video),
    SHOW_STATE(stripes),
    SHOW_STATE_TABLES(kokko),
    TABLES(maf),
    SHOW_STATE_TABLES(pallot),
    TABLES(ratas),
    TABLES(plasma),
    TABLES(mosaic),
    // music
    SHOW_STATE(pt_load),
    SHOW_STATE(pt_play),
    SHOW_STATE(vek),
    // sound
    HOST_STATE(sd),
    SHOW_STATE(mix),
    HOST_STATE(dsp16),
    // base
    SHOW_STATE(demo_rand),
    HOST_STATE(stop),
};
const int demo_state_count = sizeof demo_state / sizeof demo_state[0];

#undef SHOW_STATE
#undef SHOW_STATE_TABLES
#undef TABLES
#undef HOST_STATE

void demo_reset()
{
    for (const state_module& m : demo_state)
        m.reset();
}
