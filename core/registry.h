// The registry of the demo's state: every module that keeps state between calls, once,
// with its reset and its regions. Declared here, below the modules that read it (the
// snapshots); defined by core/reset.cpp, above every module it lists.
#pragma once
#include "layer.h"

#include "base/state.h"

// A module of the registry: its reset, which puts all its state back as at program start,
// and its regions, the part of that state that is the show's, for a snapshot
// (core/snapshot.h), and its tables, which the start-up (or the first use) builds and
// nothing writes after: reset, but no part of a snapshot, so that a snapshot holds what
// changes as the show runs and nothing else. A host's state (the frame loop's steering,
// the data blocks, which the start-up loads and nothing writes after it, the sound device
// chosen, the controls themselves) has a reset and neither. The calls a host or a test puts in place of the
// real ones (host, scene_calls, vek_mix_slice, vek_set_timer, dsp16_openaudio) are
// not state at all: no reset touches them.
struct state_module {
    const char* name;
    void (*reset)();
    void (*regions)(state_region region);   // null for a host's state and a module of tables alone
    void (*tables)(state_region region);    // null for a module without tables
};
// Every module of every layer, the show's random sequence among them.
extern const state_module demo_state[];
extern const int demo_state_count;
