// Milliseconds per jump of the live controls: for each scene, a jump to its last row, the
// farthest a jump fast-forwards from that scene's snapshot (Right and Left only ever land
// on a scene's first row, which is nearer), and the start-up's making of the snapshots.
// The jumps must take under 0.3 s. Run from the build folder (it reads data/).
#include "core/controls.h"
#include "core/offline.h"
#include "core/reset.h"
#include "core/scene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

benchmark::State* timed;
std::int32_t target;

// Runs the jumps from inside the show, where the offline platform is the frame loop's.
bool jump_repeatedly(const offline_frame&)
{
    frame_state s{};
    for (auto _ : *timed) {
        controls_jump(target);
        controls_before_clock(s);
        controls_after_draw();
        benchmark::DoNotOptimize(s.last_frametime);
    }
    return false;
}

bool stop_at_once(const offline_frame&) { return false; }

void run_show(bool (*frame)(const offline_frame&))
{
    demo_reset();
    controls_options.enabled = true;
    if (offline_run({frame, nullptr, nullptr}, "bench_seek") != 0)
        timed->SkipWithError("cannot load the data: run from the build folder (data/)");
    demo_reset();
}

void jump_to_last_row(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    timed = &state;
    target = n + 1 < SCENE_COUNT ? scenes[n + 1].first - 1 : SCENE_END_POSITION - 1;
    state.SetLabel("to position " + std::to_string(target));
    run_show(jump_repeatedly);
}

// The data load and a start-up with the snapshots, beside one without them.
void start_up(benchmark::State& state)
{
    timed = &state;
    for (auto _ : state) {
        demo_reset();
        controls_options.enabled = state.range(0) != 0;
        offline_run({stop_at_once, nullptr, nullptr}, "bench_seek");
    }
    demo_reset();
    state.SetLabel(state.range(0) ? "with the snapshots" : "without");
}

}  // namespace

BENCHMARK(jump_to_last_row)->DenseRange(0, SCENE_COUNT - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(start_up)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
