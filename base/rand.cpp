// glibc's random_r with its default TYPE_3 table (degree 31, separation 3), seeded with 1
// as an unseeded program has it. Owns the generator's state; runs on whichever thread
// runs the show (the audio thread for the replay routine's start-up, the main thread for
// the effects), never two at once.
#include "base/rand.h"

namespace {

constexpr int DEGREE = 31;       // TYPE_3's table size
constexpr int SEPARATION = 3;    // TYPE_3's tap distance
constexpr int WARM_UP = 310;     // draws glibc's srandom_r discards: 10 x DEGREE

constexpr std::int32_t draw(demo_rand_state& s)
{
    // The sum wraps at 32 bits, as glibc's int32_t arithmetic does on every platform it
    // runs on; the low bit, the least random, is dropped.
    s.table[s.front] += s.table[s.rear];
    const auto result = static_cast<std::int32_t>(s.table[s.front] >> 1);
    if (++s.front >= DEGREE)
        s.front = 0;
    if (++s.rear >= DEGREE)
        s.rear = 0;
    return result;
}

constexpr demo_rand_state seeded(std::uint32_t seed)
{
    demo_rand_state s{};
    // Park and Miller's minimal standard generator fills the table from the seed, with
    // Schrage's method to keep 16807 x word inside 32 bits, as glibc's srandom_r does; it
    // takes the seed as a 32-bit signed word, and 0 would stay 0 for ever.
    std::int32_t word = seed == 0 ? 1 : static_cast<std::int32_t>(seed);
    s.table[0] = static_cast<std::uint32_t>(word);
    for (int i = 1; i < DEGREE; i++) {
        const std::int32_t hi = word / 127773;
        const std::int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0)
            word += 2147483647;
        s.table[i] = static_cast<std::uint32_t>(word);
    }
    s.front = SEPARATION;
    s.rear = 0;
    for (int i = 0; i < WARM_UP; i++)
        draw(s);
    return s;
}

// The unseeded start, worked out by the compiler: the program starts there.
constexpr demo_rand_state UNSEEDED = seeded(1);

}  // namespace

constinit demo_rand_state demo_rand_st = UNSEEDED;

std::int32_t demo_rand() { return draw(demo_rand_st); }

void demo_rand_seed(std::uint32_t seed) { demo_rand_st = seeded(seed); }

void demo_rand_reset() { demo_rand_st = UNSEEDED; }

void demo_rand_regions(state_region region) { state_regions(demo_rand_st, region); }
