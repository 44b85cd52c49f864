// Snapshots of the whole show: a copy of every module's state regions (core/reset.h), the
// random sequence's among them, taken and put back by copying, so that the show goes on
// from a copied moment exactly as it went on from the moment itself. The tables that the
// start-up builds once are no part of them.
#pragma once
#include "layer.h"
#include <cstddef>
#include <cstdint>

// Bytes of one snapshot: every region, in the registry's order.
std::size_t snapshot_size();
// Copies the show's state into the snapshot_size() bytes at into.
void snapshot_save(std::uint8_t* into);
// Copies a saved state back.
void snapshot_restore(const std::uint8_t* from);
