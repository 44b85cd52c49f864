// Microseconds per call of every effect and of the whole scene step at one position of
// each scene, on the generated data, beside a memcpy of the 61440 shown bytes in the same
// run. Run from the build folder (it reads data/).
#include "core/canvas.h"
#include "core/main.h"
#include "core/scene.h"
#include "effects/kokko.h"
#include "effects/maf.h"
#include "effects/mosaic.h"
#include "effects/pallot.h"
#include "effects/plasma.h"
#include "effects/ratas.h"
#include "effects/stripes.h"
#include "effects/video.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool prepared()
{
    static const bool ok = [] {
        if (demo_prepare() != 0) {
            std::fprintf(stderr, "bench_effects: run from the build folder (data/)\n");
            return false;
        }
        burnpalette(1, 0);
        return true;
    }();
    return ok;
}

#define NEED_DATA(state)                                   \
    if (!prepared()) {                                     \
        (state).SkipWithError("data files missing");       \
        return;                                            \
    }

void memcpy_shown(benchmark::State& state)
{
    std::vector<std::uint8_t> a(CANVAS_SHOWN_BYTES, 1), b(CANVAS_SHOWN_BYTES);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(memcpy_shown)->Unit(benchmark::kMicrosecond);

void video(benchmark::State& state)
{
    NEED_DATA(state);
    for (auto _ : state) {
        draw_video(buf, 1, 1, 0, 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(video)->Unit(benchmark::kMicrosecond);

void blur(benchmark::State& state)
{
    NEED_DATA(state);
    draw_video(buf, 1, 1, 0, 1);
    const auto window = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        horiz_maf(buf, buf2, 0, 0, 0, 0, CANVAS_W, CANVAS_SHOWN_H, CANVAS_W, CANVAS_SHOWN_H, window);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(blur)->Arg(5)->Arg(60)->Unit(benchmark::kMicrosecond);

void fire(benchmark::State& state)
{
    NEED_DATA(state);
    std::int32_t t = 0;
    for (auto _ : state) {
        draw_video(buf, 0, 1, 0, 1);
        filter_kokko(buf, t++, 244, 1, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(fire)->Unit(benchmark::kMicrosecond);

void fire_alone(benchmark::State& state)
{
    NEED_DATA(state);
    draw_video(buf, 0, 1, 0, 1);
    for (auto _ : state) {
        filter_kokko(buf, 0, 244, 1, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(fire_alone)->Unit(benchmark::kMicrosecond);

void mosaic_remap(benchmark::State& state)
{
    NEED_DATA(state);
    draw_video(buf, 2, 1, 0, 1);
    for (auto _ : state) {
        mosaic(buf, buf2);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(mosaic_remap)->Unit(benchmark::kMicrosecond);

void plasma_draw(benchmark::State& state)
{
    NEED_DATA(state);
    std::int32_t t = 0;
    for (auto _ : state) {
        plasma(buf, t++);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(plasma_draw)->Unit(benchmark::kMicrosecond);

void stripes(benchmark::State& state)
{
    NEED_DATA(state);
    std::int32_t t = 0;
    for (auto _ : state) {
        stripes_osa(buf, t++);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(stripes)->Unit(benchmark::kMicrosecond);

void balls(benchmark::State& state)
{
    NEED_DATA(state);
    std::int32_t t = 0;
    for (auto _ : state) {
        pallot(buf, t++, 1, 1, 8, 8);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(balls)->Unit(benchmark::kMicrosecond);

// All eleven gears settled and in view.
void gears(benchmark::State& state)
{
    NEED_DATA(state);
    std::int32_t a = 0;
    for (auto _ : state) {
        std::memset(buf, 0, CANVAS_SHOWN_BYTES);
        ratas_osa(buf, 1000, a++);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(gears)->Unit(benchmark::kMicrosecond);

// The whole step of one scene, a drawn frame every two ticks as the frame loop makes them.
void scene(benchmark::State& state)
{
    NEED_DATA(state);
    const auto position = static_cast<std::int32_t>(state.range(0));
    std::int32_t F = 2;
    for (auto _ : state) {
        displaybuf = buf;
        scene_step(F, position, 1);
        F += 2;
        benchmark::ClobberMemory();
    }
    state.SetLabel("position " + std::to_string(position));
}
BENCHMARK(scene)
    ->Arg(100)->Arg(370)->Arg(560)->Arg(750)->Arg(1150)->Arg(1350)->Arg(1450)->Arg(1850)->Arg(2250)->Arg(2450)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
