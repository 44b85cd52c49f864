// A module's state, written down once: every module keeps what changes as the show runs
// in one struct whose member initialisers are its state at program start, and in one
// object of that struct. Its reset and its snapshot region both come from that object, so
// that nothing can be reset and left out of a snapshot, or copied and never reset.
// Templates only: no state; any thread.
#pragma once
#include "layer.h"
#include <cstddef>
#include <memory>

// Takes one region of the show's state, its address and size in bytes: a snapshot copies
// them (core/snapshot.h).
using state_region = void (*)(void* at, std::size_t size);

// Puts a module's state back as its initialisers give it. In place: no temporary copy of a
// state that can be hundreds of kilobytes, atomics (which do not assign) included, and a
// member that points into the struct points into this object.
template <class T>
void state_reset(T& state)
{
    std::destroy_at(&state);
    std::construct_at(&state);
}

// The whole of a module's state as one region.
template <class T>
void state_regions(T& state, state_region region)
{
    region(&state, sizeof state);
}
