// One reset for all the demo's state: every module that keeps state between calls keeps
// it in one state struct (base/state.h) with its reset and its regions beside it, and the
// registry lists each module once, so that a show run again in one process is the show
// that a fresh process runs, and a snapshot of the show copies all of it.
#pragma once
#include "layer.h"

#include "core/registry.h"

// Runs every reset of the registry: the canvases, the palette, the data blocks (freed),
// the scene script, the frame loop's steering, the live controls, the hosts' own state,
// the effects, the song, the player, the music interface, the sound device, the mixer,
// the random sequence and the stop request as at program start. Main thread, with no
// music clock running.
void demo_reset();
