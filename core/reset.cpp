// The registry of the demo's state: one entry per module that keeps state between calls,
// each naming the reset that lives next to that state. No state of its own; main thread.
#include "core/reset.h"

#include "base/rand.h"
#include "base/stop.h"
#include "core/audio.h"
#include "core/canvas.h"
#include "core/controls.h"
#include "core/desktop.h"
#include "core/frame.h"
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
#ifdef __EMSCRIPTEN__
#include "web/web_main.h"
#endif


#define STATE_RESET(f) state_reset{#f, f}

const state_reset demo_state_resets[] = {
    // core
    STATE_RESET(canvas_reset),
    STATE_RESET(loader_reset),
    STATE_RESET(scene_reset),
    STATE_RESET(frame_reset),
    STATE_RESET(controls_reset),
    STATE_RESET(audio_reset),
    STATE_RESET(desktop_reset),
    STATE_RESET(offline_reset),
#ifdef __EMSCRIPTEN__
    STATE_RESET(web_reset),   // the page's entry, the browser's host
#endif
    // effects
    STATE_RESET(video_reset),
    STATE_RESET(stripes_reset),
    STATE_RESET(kokko_reset),
    STATE_RESET(maf_reset),
    STATE_RESET(pallot_reset),
    STATE_RESET(ratas_reset),
    STATE_RESET(plasma_reset),
    STATE_RESET(mosaic_reset),
    // music
    STATE_RESET(pt_load_reset),
    STATE_RESET(pt_play_reset),
    STATE_RESET(vek_reset),
    // sound
    STATE_RESET(sd_reset),
    STATE_RESET(mix_reset),
    STATE_RESET(dsp16_reset),
    // base
    STATE_RESET(demo_rand_reset),
    STATE_RESET(stop_reset),
};
const int demo_state_reset_count = sizeof demo_state_resets / sizeof demo_state_resets[0];

#undef STATE_RESET

#define STATE_REGIONS(f) state_regions{#f, f}

const state_regions demo_state_regions[] = {
    // core
    STATE_REGIONS(canvas_regions),
    STATE_REGIONS(scene_regions),
    // effects
    STATE_REGIONS(video_regions),
    STATE_REGIONS(stripes_regions),
    STATE_REGIONS(kokko_regions),
    STATE_REGIONS(maf_regions),
    STATE_REGIONS(pallot_regions),
    STATE_REGIONS(ratas_regions),
    STATE_REGIONS(plasma_regions),
    STATE_REGIONS(mosaic_regions),
    // music
    STATE_REGIONS(pt_load_regions),
    STATE_REGIONS(pt_play_regions),
    STATE_REGIONS(vek_regions),
    // sound
    STATE_REGIONS(mix_regions),
    // base
    STATE_REGIONS(demo_rand_regions),
};
const int demo_state_regions_count = sizeof demo_state_regions / sizeof demo_state_regions[0];

#undef STATE_REGIONS

void demo_reset()
{
    for (const state_reset& r : demo_state_resets)
        r.reset();
}
