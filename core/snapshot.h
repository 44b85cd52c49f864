// Snapshots of the whole show: a copy of every module's state regions (core/reset.h), the
// random sequence's among them, taken and put back by copying, so that the show goes on
// from a copied moment exactly as it went on from the moment itself.
#pragma once
#include "layer.h"
#include <cstdint>
#include <vector>

struct show_snapshot {
    std::vector<std::uint8_t> bytes;   // every region, in the registry's order
};

// Copies the show's state into snapshot.
void snapshot_save(show_snapshot& snapshot);
// Copies a saved state back.
void snapshot_restore(const show_snapshot& snapshot);
