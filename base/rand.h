// The show's random sequence: the replay routine's start-up and two effects draw from
// one generator that is never seeded. It gives exactly the GNU C library's unseeded rand
// sequence (the additive feedback generator of degree 31 that srand(1) starts) on every
// platform, so that the browser's show is the desktop's. Its state is one plain struct,
// part of the show's snapshot. Whichever thread runs the show; never two at once.
#pragma once
#include "layer.h"
#include "base/state.h"
#include <cstdint>

// RAND_MAX of the GNU C library: every draw is 0 to 2^31 - 1.
constexpr std::int32_t DEMO_RAND_MAX = 2147483647;

struct demo_rand_state {
    std::uint32_t table[31];   // the last 31 words of the feedback sequence
    std::int32_t front;        // where the next word is added into, 0..30
    std::int32_t rear;         // the word 3 behind it (front + 28 mod 31)
};
extern demo_rand_state demo_rand_st;

// The next draw, as glibc's rand() gives it after srand(1) or none.
std::int32_t demo_rand();
// Starts the sequence that glibc's srand(seed) starts (a seed of 0 counts as 1).
void demo_rand_seed(std::uint32_t seed);
// Back at the start of the unseeded sequence, where the program starts: demo_rand_seed(1).
void demo_rand_reset();
// Its one region, for a snapshot of the show.
void demo_rand_regions(state_region region);
