// Whole-song rendering: the generated module rendered to 44100 Hz 16-bit mono through
// the demo's loader, replay routine, mix_newhand and mixer, side by side with
// libopenmpt and libxmp rendering the same file and the same number of samples with
// nearest-neighbour resampling. The x_realtime counter is song seconds per second.
#include "core/loader.h"
#include "music/cool_vek.h"
#include "music/pt.h"
#include "sound/sd.h"
#include "sound/sd_mix.h"

#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int RATE = MIX_RATE_16BIT;
constexpr int BUFFER = 2048;   // samples a callback, as SDL asks for them

const std::vector<std::uint8_t>& song_file()
{
    static const std::vector<std::uint8_t> file = [] {
        std::ifstream f("data/tehas2.mod", std::ios::binary);
        std::vector<std::uint8_t> v(std::istreambuf_iterator<char>(f), {});
        if (v.empty())
            std::fprintf(stderr, "bench_song: run from the build folder (data/tehas2.mod)\n");
        return v;
    }();
    return file;
}

// The song's length in samples: up to its return to an earlier order position, as
// modrender plays it.
std::size_t song_samples()
{
    static const std::size_t n = [] {
        // Each call pads a fresh copy with LOAD_SPARE zero bytes: vek_get is given the file's own
        // length and the padded buffer's size separately. A missing or unloadable file yields 0
        // samples, so every benchmark then renders nothing.
        std::vector<std::uint8_t> module = song_file();
        module.resize(module.size() + LOAD_SPARE, 0);
        // The player is opened at the benchmarks' rate before the module is handed over, so that
        // vek_tick_samples(RATE) matches what is rendered later.
        vek_open_pulled(RATE);
        if (!vek_get(module.data(), song_file().size(), module.size()))
            return std::size_t{0};
        // ticks counts the tick about to run. After tick k, a position lower than the one before
        // returns the k - 1 ticks that came before the jump back. For example, a drop from order 5
        // to order 2 on tick 10 gives 9 * vek_tick_samples(RATE) samples.
        std::size_t ticks = 1;
        std::int32_t last = 0;
        for (;;) {
            vek_tick();
            std::int32_t pos = pt_songpos.load();
            if (pos < last)
                return (ticks - 1) * vek_tick_samples(RATE);
            last = pos;
            ticks++;
        }
    }();
    return n;
}

void set_counters(benchmark::State& state, std::size_t samples)
{
    // With kIsIterationInvariantRate the value is multiplied by the iteration count and divided by
    // the elapsed time, giving song seconds rendered per second.
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(samples) / RATE,
                                                      benchmark::Counter::kIsIterationInvariantRate);
    // The song's length in seconds, not scaled by time or iterations.
    state.counters["song_s"] = static_cast<double>(samples) / RATE;
}

void BM_demo_player(benchmark::State& state)
{
    const std::size_t total = song_samples();
    std::vector<std::uint8_t> module;
    std::vector<std::uint8_t> out(2 * BUFFER);
    for (auto _ : state) {
        // Each iteration starts from a freshly padded copy, so the load is timed along with the
        // render.
        module = song_file();
        module.resize(module.size() + LOAD_SPARE, 0);
        if (!vek_play_pulled(module.data(), song_file().size(), module.size(), RATE, VEK_TICKS_PER_SECOND))
            state.SkipWithError("the song does not load");
        // The last block takes whatever is left: a total of 5000 samples renders as 2048, 2048 and
        // 904.
        for (std::size_t at = 0; at < total; at += BUFFER) {
            std::size_t n = std::min<std::size_t>(BUFFER, total - at);
            // The length is in bytes, two per 16-bit sample, which is why out holds 2 * BUFFER
            // bytes.
            mix_newhand(nullptr, out.data(), static_cast<int>(2 * n));
            benchmark::DoNotOptimize(out.data());
        }
    }
    set_counters(state, total);
}

void BM_libopenmpt(benchmark::State& state)
{
    const std::size_t total = song_samples();
    std::vector<std::int16_t> out(BUFFER);
    for (auto _ : state) {
        openmpt_module* mod = openmpt_module_create_from_memory2(
            song_file().data(), song_file().size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (!mod) {
            state.SkipWithError("libopenmpt cannot load the module");
            return;
        }
        // A filter length of 1 gives nearest-neighbour resampling, to match the other two
        // renderers.
        openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);
        for (std::size_t at = 0; at < total; at += BUFFER) {
            std::size_t n = std::min<std::size_t>(BUFFER, total - at);
            // The count here is in frames; mono makes it n samples.
            openmpt_module_read_mono(mod, RATE, n, out.data());
            benchmark::DoNotOptimize(out.data());
        }
        // The module is created and destroyed inside the loop, so its load is timed as the demo's
        // is.
        openmpt_module_destroy(mod);
    }
    set_counters(state, total);
}

void BM_libxmp(benchmark::State& state)
{
    const std::size_t total = song_samples();
    std::vector<std::int16_t> out(BUFFER);
    for (auto _ : state) {
        xmp_context ctx = xmp_create_context();
        if (xmp_load_module_from_memory(ctx, song_file().data(), static_cast<long>(song_file().size())) != 0) {
            xmp_free_context(ctx);
            state.SkipWithError("libxmp cannot load the module");
            return;
        }
        xmp_start_player(ctx, RATE, XMP_FORMAT_MONO);
        // Interpolation is chosen after xmp_start_player, on the running player.
        xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
        for (std::size_t at = 0; at < total; at += BUFFER) {
            std::size_t n = std::min<std::size_t>(BUFFER, total - at);
            // libxmp takes the size in bytes, 2 * n for mono 16-bit. The final 0 is the loop
            // count.
            xmp_play_buffer(ctx, out.data(), static_cast<int>(2 * n), 0);
            benchmark::DoNotOptimize(out.data());
        }
        // Teardown runs in the reverse order of setup: player, then module, then context.
        xmp_end_player(ctx);
        xmp_release_module(ctx);
        xmp_free_context(ctx);
    }
    set_counters(state, total);
}

// Each pass renders the whole song, so times are reported in milliseconds.
BENCHMARK(BM_demo_player)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libopenmpt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libxmp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
