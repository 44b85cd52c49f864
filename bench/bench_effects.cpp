// Microseconds per call of every effect and of the whole scene step at one position of
// each scene, on the generated data, beside a memcpy of the 61440 shown bytes in the same
// run. Run from the build folder (it reads data/).
#include "core/canvas.h"
#include "core/startup.h"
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
        if (!demo_prepare()) {
            std::fprintf(stderr, "bench_effects: run from the build folder (data/)\n");
            return false;
        }
        burnpalette(1, 0);
        return true;
    }();
    return ok;
}

// Times call() on the generated data, once set() has drawn what it works on.
template <class Set, class Call>
void time_calls(benchmark::State& state, Set set, Call call)
{
    if (!prepared()) {
        state.SkipWithError("data files missing");
        return;
    }
    set();
    for (auto _ : state) {
        call();
        benchmark::ClobberMemory();
    }
}

void nothing() {}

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
    time_calls(state, nothing, [] { draw_video(buf, 1, 1, 0, 1); });
}
BENCHMARK(video)->Unit(benchmark::kMicrosecond);

void blur(benchmark::State& state)
{
    const auto window = static_cast<std::int32_t>(state.range(0));
    time_calls(state, [] { draw_video(buf, 1, 1, 0, 1); }, [window] {
        horiz_maf(buf, buf2, 0, 0, 0, 0, CANVAS_W, CANVAS_SHOWN_H, CANVAS_W, CANVAS_SHOWN_H, window);
    });
}
BENCHMARK(blur)->Arg(5)->Arg(60)->Unit(benchmark::kMicrosecond);

void fire(benchmark::State& state)
{
    std::int32_t t = 0;
    time_calls(state, nothing, [&t] {
        draw_video(buf, 0, 1, 0, 1);
        filter_kokko(buf, t++, 244, 1, 0);
    });
}
BENCHMARK(fire)->Unit(benchmark::kMicrosecond);

void fire_alone(benchmark::State& state)
{
    time_calls(state, [] { draw_video(buf, 0, 1, 0, 1); }, [] { filter_kokko(buf, 0, 244, 1, 0); });
}
BENCHMARK(fire_alone)->Unit(benchmark::kMicrosecond);

void mosaic_remap(benchmark::State& state)
{
    time_calls(state, [] { draw_video(buf, 2, 1, 0, 1); }, [] { mosaic(buf, buf2); });
}
BENCHMARK(mosaic_remap)->Unit(benchmark::kMicrosecond);

void plasma_draw(benchmark::State& state)
{
    std::int32_t t = 0;
    time_calls(state, nothing, [&t] { plasma(buf, t++); });
}
BENCHMARK(plasma_draw)->Unit(benchmark::kMicrosecond);

void stripes(benchmark::State& state)
{
    std::int32_t t = 0;
    time_calls(state, nothing, [&t] { stripes_osa(buf, t++); });
}
BENCHMARK(stripes)->Unit(benchmark::kMicrosecond);

void balls(benchmark::State& state)
{
    std::int32_t t = 0;
    time_calls(state, nothing, [&t] { pallot(buf, t++, 1, 1, 8, 8); });
}
BENCHMARK(balls)->Unit(benchmark::kMicrosecond);

// All eleven gears settled and in view.
void gears(benchmark::State& state)
{
    std::int32_t a = 0;
    time_calls(state, nothing, [&a] {
        std::memset(buf, 0, CANVAS_SHOWN_BYTES);
        ratas_osa(buf, 1000, a++);
    });
}
BENCHMARK(gears)->Unit(benchmark::kMicrosecond);

// The whole step of one scene, a drawn frame every two ticks as the frame loop makes them.
void scene(benchmark::State& state)
{
    const auto position = static_cast<std::int32_t>(state.range(0));
    std::int32_t F = 2;
    time_calls(state, nothing, [&F, position] {
        displaybuf = buf;
        scene_step(F, position, 1);
        F += 2;
    });
    state.SetLabel(std::string(scenes[scene_at(position)].name) + ", position " + std::to_string(position));
}
BENCHMARK(scene)
    ->Arg(100)->Arg(370)->Arg(560)->Arg(750)->Arg(1150)->Arg(1350)->Arg(1450)->Arg(1850)->Arg(2250)->Arg(2450)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
