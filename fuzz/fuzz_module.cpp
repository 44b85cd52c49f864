// libFuzzer target: arbitrary bytes as a module through the loader, then 200 ticks of the
// replay routine driven by the audio callback at either rate. Mixing is what costs under
// the sanitizers, so most inputs mix only the first few samples of every tick slice; one
// input in FULL_MIX_ONE_IN, picked by a hash of its bytes, mixes every tick whole, so that
// the mixer's loops, wraps and ends stay covered. The module gets only a few spare bytes,
// so a read past it shows under AddressSanitizer.
#include "base/rand.h"
#include "music/cool_vek.h"
#include "music/pt.h"
#include "sound/sd.h"
#include "sound/sd_mix.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int TICKS = 200;
constexpr std::size_t SPARE = 8;
constexpr std::int32_t FEW = 4;   // samples mixed of each slice by most inputs
constexpr std::uint32_t FULL_MIX_ONE_IN = 64;

std::int32_t slice_limit = FEW;

void mix_start_of_slice(std::uint8_t* out, std::int32_t n, std::int32_t sixteen)
{
    sd_mix_mono(out, std::min(n, slice_limit), sixteen);
}

// FNV-1a: any change to the input may move it between the cheap and the full mix.
std::uint32_t hash(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; i++)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The random vibrato waveform is drawn at every song start; the same draw each time
    // keeps a found input reproducible.
    demo_rand_reset();
    slice_limit = hash(data, size) % FULL_MIX_ONE_IN == 0 ? std::numeric_limits<std::int32_t>::max() : FEW;
    vek_mix_slice = mix_start_of_slice;
    std::vector<std::uint8_t> module(size + SPARE, 0);
    if (size)
        std::memcpy(module.data(), data, size);
    // Opening the mixer forgets the previous module's samples, which pointed into freed
    // memory. Odd sizes run the 22050 Hz 8-bit path, even ones 44100 Hz 16-bit.
    if (!vek_play_pulled(module.data(), size, module.size(), size & 1 ? MIX_RATE_8BIT : MIX_RATE_16BIT,
                         VEK_TICKS_PER_SECOND))
        return 0;
    // Buffers of varying length, so carries of every size occur.
    std::vector<std::uint8_t> out(2 * 2048);
    const std::size_t sizes[] = {2048, 882, 1000, 1, 1763};
    const std::size_t width = laite == 2 ? 2 : 1;
    const std::size_t total =
        TICKS * static_cast<std::size_t>(vek_tick_samples(laite == 2 ? MIX_RATE_16BIT : MIX_RATE_8BIT));
    for (std::size_t done = 0, i = 0; done < total; i++) {
        std::size_t n = sizes[i % 5];
        mix_newhand(nullptr, out.data(), static_cast<int>(width * n));
        done += n;
    }
    return 0;
}
