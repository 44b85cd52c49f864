// One reset for all the demo's state: every module that keeps state between calls owns a
// reset next to that state, and the registry lists them all, so that a show run again in
// one process is the show that a fresh process runs.
#pragma once
#include "layer.h"
#include <cstddef>
#include <cstdint>

struct state_reset {
    const char* name;   // the reset function's name
    void (*reset)();
};
// Every module's reset, from every layer, the show's random sequence among them. The
// calls that a host or a test puts in place of the real ones (host, sc_calls, vek_mix_slice,
// vek_set_timer, dsp16_openaudio) are the host's choice, not the show's state: no reset
// touches them.
extern const state_reset demo_state_resets[];
extern const int demo_state_reset_count;

// The regions of every module whose state changes as the show runs, beside its reset: a
// copy of them all is the show at one moment (core/snapshot.h). The data blocks, which
// the start-up loads and nothing writes after it, and the host's choices above are not
// among them.
struct state_regions {
    const char* name;   // the regions function's name
    void (*regions)(void (*region)(void* at, std::size_t size));
};
extern const state_regions demo_state_regions[];
extern const int demo_state_regions_count;

// Runs every reset of the registry: the canvases, the palette, the data blocks (freed),
// the scene script, the frame loop's steering, the live controls, the hosts' own state,
// the effects, the song, the player, the music interface, the sound device, the mixer,
// the random sequence and the stop request as at program start. Main thread, with no
// music clock running.
void demo_reset();
