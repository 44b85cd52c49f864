// The live controls' costs in milliseconds: the start-up to the first frame without the
// controls, with the landings made before the start, and with them made by a process of
// their own (the desktop's way); the first jump right after the start to each scene's last
// row, which may wait for the landing it needs; and, once every landing is made, a jump to
// the row before each landing point, the farthest a jump runs the show forward from a
// landing. Jumps must take under 0.3 s. Run from the build folder (it reads data/).
#include "core/controls.h"
#include "core/landings.h"
#include "core/offline.h"
#include "core/reset.h"
#include "core/scene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

benchmark::State* timed;
std::int32_t target;
double jump_ms;

// The worst of each kind, for the summary after the benchmarks.
struct worst {
    double ms = 0;
    std::int32_t to = -1;
    void note(double t, std::int32_t position)
    {
        if (t > ms) {
            ms = t;
            to = position;
        }
    }
};
worst worst_first, worst_later;

// One jump from inside the show, where the offline platform is the frame loop's; returns
// its milliseconds.
double jump_to(std::int32_t position)
{
    frame_state s{};
    const auto t = clock_type::now();
    controls_jump(position);
    controls_before_clock(s);
    controls_after_draw();
    benchmark::DoNotOptimize(s.last_frametime);
    return ms_since(t);
}

bool stop_at_once(const offline_frame&) { return false; }

// At the first presentation: the show paused, so that the passes while the jump waits for
// its landing draw nothing, then the jump; done when its landing frame is drawn. Each pass
// that finds it waiting sleeps a millisecond, as the desktop's loop waits for its next tick
// rather than spinning.
clock_type::time_point asked;
bool first_jump(const offline_frame& f)
{
    if (f.pass == 0) {
        controls_set_pause(true);
        return true;
    }
    if (f.pass == 1) {
        asked = clock_type::now();
        controls_jump(target);
        return true;
    }
    if (!f.drawn) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    jump_ms = ms_since(asked);
    return false;
}

// The rows before every landing point after the first: the farthest runs from a landing.
std::vector<std::int32_t> far_targets()
{
    std::int32_t points[LANDING_POINTS_MAX + 1];
    int count = list_points(points);
    points[count++] = SCENE_END_POSITION;
    std::vector<std::int32_t> targets;
    for (int i = 1; i < count; i++)
        if (points[i] - 1 > points[i - 1])
            targets.push_back(points[i] - 1 < SCENE_END_POSITION ? points[i] - 1 : SCENE_END_POSITION - 1);
    return targets;
}

bool later_jumps(const offline_frame&)
{
    // Once every landing is made.
    while (!controls_landings_made())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::vector<std::int32_t> targets = far_targets();
    for (auto _ : *timed) {
        double sum = 0;
        for (std::int32_t p : targets) {
            const double t = jump_to(p);
            worst_later.note(t, p);
            sum += t;
        }
        timed->SetIterationTime(sum / 1000.0 / static_cast<double>(targets.size()));
    }
    timed->counters["worst_ms"] = worst_later.ms;
    timed->SetLabel("mean of " + std::to_string(targets.size()) + " jumps; worst to " + std::to_string(worst_later.to));
    return false;
}

bool run_show(bool (*frame)(const offline_frame&), bool apart)
{
    demo_reset();
    controls_options.enabled = true;
    controls_options.make_apart = apart;
    const bool ok = offline_run({frame, nullptr, nullptr}, "bench_seek") == 0;
    demo_reset();
    if (!ok)
        timed->SkipWithError("cannot load the data: run from the build folder (data/)");
    return ok;
}

// The data load and the start-up to the first presented frame: 0 without the controls,
// 1 with the landings made before the start, 2 with them made apart.
void start_up(benchmark::State& state)
{
    timed = &state;
    const auto how = state.range(0);
    for (auto _ : state) {
        demo_reset();
        controls_options.enabled = how != 0;
        controls_options.make_apart = how == 2;
        offline_run({stop_at_once, nullptr, nullptr}, "bench_seek");
    }
    demo_reset();
    state.SetLabel(how == 0 ? "without the controls" : how == 1 ? "landings made before the start" : "landings made apart");
}

// Right after a start with the landings made apart, one jump to the last row of scene n.
void first_jump_to_scene_end(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    timed = &state;
    target = n + 1 < SCENE_COUNT ? scenes[n + 1].first - 1 : SCENE_END_POSITION - 1;
    for (auto _ : state) {
        if (!run_show(first_jump, true))
            break;
        state.SetIterationTime(jump_ms / 1000.0);
        worst_first.note(jump_ms, target);
    }
    state.SetLabel("to position " + std::to_string(target));
}

void later_jump(benchmark::State& state)
{
    timed = &state;
    run_show(later_jumps, state.range(0) != 0);
}

}  // namespace

BENCHMARK(start_up)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(first_jump_to_scene_end)->DenseRange(0, SCENE_COUNT - 1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(later_jump)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (worst_first.to >= 0)
        std::printf("worst first jump: %.1f ms (to %d, right after the start)\n", worst_first.ms, worst_first.to);
    if (worst_later.to >= 0)
        std::printf("worst later jump: %.1f ms (to %d)\n", worst_later.ms, worst_later.to);
    return 0;
}
