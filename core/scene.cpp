// The scene script: a fixed chain of music-position ranges, tested in order, each
// running its effects on buf and buf2 and choosing the canvas shown; one-time palette
// switches and the gears' time bases live in sc_state. Main thread only.
#include "core/scene.h"

#include "base/maths.h"
#include "core/canvas.h"
#include "core/loader.h"
#include "effects/kokko.h"
#include "effects/maf.h"
#include "effects/mosaic.h"
#include "effects/pallot.h"
#include "effects/plasma.h"
#include "effects/ratas.h"
#include "effects/stripes.h"
#include "effects/video.h"

#include <cmath>
#include <cstring>

const scene_calls sc_real_calls = {
    .draw_video = draw_video,
    .horiz_maf = horiz_maf,
    .filter_kokko = filter_kokko,
    .mosaic = mosaic,
    .plasma = plasma,
    .stripes_osa = stripes_osa,
    .pallot = pallot,
    .ratas_osa = ratas_osa,
    .burnpalette = burnpalette,
};
scene_calls sc_calls = sc_real_calls;
scene_state sc_state;

namespace {

void linear_ramp() { sc_calls.burnpalette(1, 0); }
void steep_ramp() { sc_calls.burnpalette(16, 1920); }

// The whole shown canvas of buf blurred along its rows into buf2.
void blur(std::int32_t window)
{
    sc_calls.horiz_maf(buf, buf2, 0, 0, 0, 0, CANVAS_W, CANVAS_SHOWN_H, CANVAS_W, CANVAS_SHOWN_H, window);
}

void video(std::int32_t v, std::int32_t trigger, std::int32_t steps) { sc_calls.draw_video(buf, v, 1, trigger, steps); }

// The swinging video scene of orders 0 to 3.
void crash_scene(std::int32_t F, std::int32_t P, std::int32_t S)
{
    video(1, 0, S);
    // A window of 10 to 59 pixels (25 sin + 35, truncated: the sine never reaches 1 at a
    // whole frame time, so 60 never comes), swinging with a period of 2 pi / 0.03, about
    // 209 ticks.
    auto w = static_cast<std::int32_t>(std::fma(demo_sin(0.03 * F), 25.0, 25.0) + 10.0);
    blur(w);
    displaybuf = buf2;
    if (P == 200 && !sc_state.steep_at_200) {
        sc_state.steep_at_200 = true;
        steep_ramp();
    }
}

void punch_scene(std::int32_t S)
{
    video(3, 0, S);
    blur(10);
    displaybuf = buf2;
}

// The engine, restarted on rows 0, 16 and 32 of orders 4 and 5, with fire from 548.
void engine_scene(std::int32_t F, std::int32_t P, std::int32_t R, std::int32_t S)
{
    if (!sc_state.linear_in_3) {
        sc_state.linear_in_3 = true;
        linear_ramp();
    }
    std::int32_t trigger = R % 16 == 0 && R <= 47 ? 1 : 0;
    video(0, trigger, S);
    blur(5);
    if (P >= 548)
        sc_calls.filter_kokko(buf2, F, 244, 1, 0);
    displaybuf = buf2;
}

// The hand, reversed once on the first drawn frame of rows 0, 4, ... 52; the mosaic
// from order 7.
void hand_scene(std::int32_t P, std::int32_t R, std::int32_t S)
{
    std::int32_t trigger = 0;
    if (R % 4 == 0 && R <= 55 && !sc_state.reverse_latch) {
        trigger = 2;
        sc_state.reverse_latch = true;
    }
    video(2, trigger, S);
    if (R % 4 != 0)
        sc_state.reverse_latch = false;
    if (P >= 700) {
        sc_calls.mosaic(buf, buf2);
        displaybuf = buf2;
    }
}

void plasma_scene(std::int32_t F, std::int32_t P)
{
    if (!sc_state.steep_in_5) {
        sc_state.steep_in_5 = true;
        steep_ramp();
    }
    sc_calls.plasma(buf, F);
    auto angle = static_cast<std::int32_t>(demo_sin(0.04 * F) * 6.0);
    sc_calls.filter_kokko(buf, F, 244, angle, 2);
    if (P > 1000)
        sc_calls.stripes_osa(buf, F);
    if (P >= 1148) {
        blur(15);
        displaybuf = buf2;
    }
}

void ball_scene(std::int32_t F, std::int32_t P, std::int32_t R)
{
    if (!sc_state.linear_in_6) {
        sc_state.linear_in_6 = true;
        linear_ramp();
    }
    std::int32_t modulus = 2 * (R % 4) + 2;
    if (P <= 1299) {
        sc_calls.pallot(buf, F, 1, 1, modulus, 8);
    } else {
        sc_calls.pallot(buf, F, 1, 1, modulus, 8 + (R / 16) % 4);
        if (P >= 1348)
            sc_calls.filter_kokko(buf, F, 244, 0, 2);
    }
}

// The blessing figure, moving only on chosen rows, under a swinging blur.
void blessing_scene(std::int32_t F, std::int32_t P, std::int32_t R, std::int32_t S)
{
    sc_state.gear_t0 = F;
    sc_state.turn_t0 = F;
    bool moves = P <= 1499 ? R >= 16 && R <= 39 : R % 16 <= 7;
    video(5, 0, moves ? S : 0);
    // A window from 1 to 17.
    auto n = static_cast<std::int32_t>(std::fma(demo_sin(0.1 * F), 8.0, 9.0));
    blur(n);
    displaybuf = buf2;
}

// The gears: the turning time runs forward in the first half of every pattern and back
// in the second, each half keeping the base the other half goes on from.
void gear_scene(std::int32_t F, std::int32_t P, std::int32_t R)
{
    std::memset(buf, 0, CANVAS_SHOWN_BYTES);
    if (P > 1647 && sc_state.gear_rewind) {
        sc_state.gear_t0 += 150;
        sc_state.gear_rewind = false;
    }
    if ((R / 32) % 2 == 0) {
        sc_calls.ratas_osa(buf, F - sc_state.gear_t0, F - sc_state.turn_t0);
        sc_state.turn_mirror = 2 * F - sc_state.turn_t0;
    } else {
        sc_calls.ratas_osa(buf, F - sc_state.gear_t0, sc_state.turn_mirror - F);
        sc_state.turn_t0 = 2 * F - sc_state.turn_mirror;
    }
    if (P > 1800)
        sc_calls.filter_kokko(buf, F, 244 - R % 8, 1, 0);
}

// The hammer and the head by half pattern, with fire, and the mosaic from order 22.
void hammer_scene(std::int32_t F, std::int32_t P, std::int32_t R, std::int32_t S)
{
    video(R % 64 <= 31 ? 6 : 4, 0, S);
    sc_calls.filter_kokko(buf, F, 244, 0, 0);
    if (P > 2199) {
        sc_calls.mosaic(buf, buf2);
        displaybuf = buf2;
    }
}

}  // namespace

void scene_reset()
{
    sc_state = scene_state{};
}

int scene_at(std::int32_t position)
{
    int n = 0;
    while (n + 1 < SCENE_COUNT && SCENE_STARTS[n + 1] <= position)
        n++;
    return n;
}

void scene_regions(void (*region)(void* at, std::size_t size)) { region(&sc_state, sizeof sc_state); }

int scene_step(std::int32_t F, std::int32_t P, std::int32_t S)
{
    const std::int32_t R = P - 100 * (P / 100);
    if (P < SCENE_STARTS[1])
        crash_scene(F, P, S);
    else if (P < SCENE_STARTS[2])
        punch_scene(S);
    else if (P < SCENE_STARTS[3])
        engine_scene(F, P, R, S);
    else if (P < SCENE_STARTS[4])
        hand_scene(P, R, S);
    else if (P < SCENE_STARTS[5])
        plasma_scene(F, P);
    else if (P < SCENE_STARTS[6])
        ball_scene(F, P, R);
    else if (P < SCENE_STARTS[7])
        blessing_scene(F, P, R, S);
    else if (P < SCENE_STARTS[8])
        gear_scene(F, P, R);
    else if (P < SCENE_STARTS[9])
        hammer_scene(F, P, R, S);
    else if (P < SCENE_END_POSITION)
        std::memcpy(buf, quendal, CANVAS_SHOWN_BYTES);
    else
        return 1;
    return 0;
}
